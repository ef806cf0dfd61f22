#!/usr/bin/env python3
"""Writes the sample data folder (data/): three device definitions (.json and .ui pairs), their
factory templates and the user guide. The device pictures and film strips named by the
definitions are drawn afterwards by the generate_images program, which reads the .ui files.

Usage: python3 tools/make_sample_data.py [output data folder]   (default: <repo>/data)

The output is deterministic: running the script twice gives the same bytes.
"""

import json
import os
import sys

VENDOR_ID = 0x3A7E
MANUFACTURER_ID = "003a7e"
PICTURE_WIDTH = 1000
PICTURE_HEIGHT = 600

# Value kinds and their built-in tables (values only; the names live in the program).
TABLE_VALUES = {
    "CC_NUM": list(range(128)),
    "NOTE": list(range(128)),
    "MMC": list(range(1, 13)),
    "CHANNEL": list(range(16)),
}


# ---------------------------------------------------------------------------------------------
# Small builders

def field(fid, name, pid, ftype=None, lo=None, hi=None, items=None, gpid=None, conditions=None):
    f = {"id": fid, "name": name, "paramId": pid}
    if gpid is not None:
        f["globalParamId"] = gpid
    if ftype is not None:
        f["type"] = ftype
    if lo is not None:
        f["minValue"] = lo
    if hi is not None:
        f["maxValue"] = hi
    if items:
        f["list"] = [{"str": s, "val": v} for s, v in items]
    if conditions:
        f["conditions"] = [{"paramId": p, "values": vals} for p, vals in conditions]
    return f


def field_values(f):
    """Every value the field accepts, in list order (its default first)."""
    kind = f.get("type")
    if kind == "RANGE":
        return list(range(f.get("minValue", 0), f.get("maxValue", 0) + 1))
    values = list(TABLE_VALUES.get(kind, []))
    values += [e["val"] for e in f.get("list", [])]
    return values


def item(iid, name, itype):
    return {"id": iid, "name": name, "type": itype}


def control(cid, items):
    return {"id": cid, "items": items}


def placement(cid, x, y, w, h, shape):
    return {"id": cid, "x": x, "y": y, "width": w, "height": h, "shape": shape}


def editor(fid, kind, x, y, w, h, image="", frames=0, panel=""):
    e = {"id": fid, "componentType": kind, "x": x, "y": y, "width": w, "height": h}
    if image:
        e["imagePath"] = image
        e["stripCount"] = frames
    if panel:
        e["panelName"] = panel
    return e


def polygon(sid, points, corner=None):
    s = {"id": sid, "path": [list(p) for p in points]}
    if corner is not None:
        s["corner"] = corner
    return s


def updater(name, product_ids, pattern, reboot, post, extra=None):
    u = {
        "name": name,
        "updaterUsbVendorId": VENDOR_ID,
        "updaterUsbProductId": product_ids,
        "firmwareFilePattern": pattern,
        "userRebootMessage": reboot,
        "postUpdateMessage": post,
    }
    if extra is not None:
        u["extraParameters"] = extra
    return u


# ---------------------------------------------------------------------------------------------
# Tessel 16: sixteen knobs, four buttons, a fader and a shift key ("orvalen_v1")

def tessel16():
    fields = [
        field(1, "Controller", 1, "CC_NUM"),
        field(2, "Controller", 1, "RANGE", 0, 127),
        field(3, "Fader Controller", 1, "CC_NUM"),
        field(10, "MIDI Channel", 2, "CHANNEL", gpid=0),
        field(11, "Knob Mode", 3, items=[("Absolute", 0), ("Relative", 1), ("Relative Signed", 2)], gpid=0),
        field(12, "Button Mode", 4, items=[("Momentary", 0), ("Toggle", 1)], gpid=0),
        field(13, "Pad Velocity", 5, "RANGE", 1, 127, gpid=0),
        field(14, "LED Feedback", 6, items=[("Off", 0), ("On", 127)], gpid=0),
        field(15, "Root Note", 7, "NOTE", 0, 127, gpid=0),
    ]
    item_types = [{"id": "knob", "fields": [1]}, {"id": "button", "fields": [2]}, {"id": "fader", "fields": [3]}]

    controls, places = [], []
    for k in range(16):
        r, c = divmod(k, 4)
        controls.append(control(k + 1, [item(k + 1, "Knob %d" % (k + 1), "knob")]))
        places.append(placement(k + 1, 70 + c * 110, 120 + r * 115, 76, 76, "ELLIPSE"))
    for b in range(4):
        cid = "button" + "ABCD"[b]
        controls.append(control(cid, [item(17 + b, "Button " + "ABCD"[b], "button")]))
        places.append(placement(cid, 540 + b * 80, 330, 64, 44, "ROUNDED_RECTANGLE"))
    controls.append(control("fader", [item(21, "Fader", "fader")]))
    places.append(placement("fader", 900, 120, 50, 420, "RECTANGLE"))
    controls.append(control("shift", [item(22, "Shift", "button")]))
    places.append(placement("shift", 560, 420, 90, 78, "hexagon"))

    shapes = [polygon("HEXAGON", [(25, 0), (75, 0), (100, 43), (75, 86), (25, 86), (0, 43)])]
    editors = [
        editor(13, "slider", 540, 130, 90, 110, "Tessel16_velocity.png", 64),
        editor(15, "noteSlider", 660, 130, 90, 110, "Tessel16_note.png", 48),
        editor(14, "checkbox", 780, 170, 80, 30, panel="LED"),
    ]

    definition = {
        "name": "Tessel 16",
        "imagePath": "Tessel16.png",
        "usbVendorId": VENDOR_ID,
        "manufacturerId": MANUFACTURER_ID,
        "familyId": "1605",
        "productId": "05",
        "templateExtension": ".tsl",
        "memories": 0,
        "badInquiryMessage": "The Tessel 16 answered, but its firmware is not supported. Please update it.",
        "firmwareFormat": "$0.$1.$2",
        "minFirmware": "1.0.0",
        "alternatives": [
            {
                "altName": "Tessel 16",
                "forceModeChoice": "Tessel 16",
                "usbProductId": 0x0510,
                "familyMemberId": "0001",
                "updateOnlyFamilyMemberId": "00f?",
                "sku": "ORV-TSL16",
                "firmwareUpdater": updater(
                    "huaxin", 0x0511, "Tessel16_*.bin",
                    "Unplug the Tessel 16, hold Button A and plug it in again. Release the button when every knob light blinks.",
                    "Unplug the Tessel 16 and plug it in again to restart it."),
            },
            {
                "altName": "Tessel 16 MkII",
                "forceModeChoice": "Tessel 16 MkII",
                "usbProductId": 0x0512,
                "familyMemberId": "0002",
                "updateOnlyFamilyMemberId": "",
                "sku": "ORV-TSL16-2",
                "firmwareUpdater": updater(
                    "worlde", [0x0513, 0x0514], "Tessel16MkII_*.bin;Tessel16MkII_*.BIN",
                    "Hold Shift and Button D while plugging the Tessel 16 MkII in.",
                    "Unplug the Tessel 16 MkII and plug it in again to restart it."),
            },
        ],
        "actions": ["sync"],
        "globalFields": [10, {"group": "Controls", "fields": [11, 12, 13]},
                         {"group": "DONT_SHOW_IN_PANEL", "fields": [14, 15]}],
        "fields": fields,
        "itemTypes": item_types,
        "controls": controls,
        "protocol": "orvalen_v1",
        "bulkOperation": {"bulkParamIds": [1], "bulkItemId": 127},
    }
    layout = {"shapes": shapes, "uicontrols": places, "uiparameditors": editors}
    return "Tessel16", definition, layout


# ---------------------------------------------------------------------------------------------
# Quarry 8: eight encoders with push, eight pads with pressure, transport, touch strip ("orvalen_v2")

TYPE_NAMES = {
    0: "Off", 1: "Control Change", 2: "CC Relative", 3: "RPN", 4: "NRPN", 5: "CC Pair",
    7: "MMC", 8: "CC Toggle", 9: "Note", 10: "Note Toggle", 11: "Program Change",
    12: "Pitch Bend", 13: "Aftertouch",
}


def type_list(values):
    return [(TYPE_NAMES[v], v) for v in values]


def quarry8():
    channel_extra = [("Channel A", 64), ("Channel B", 65), ("Channel A + B", 126)]
    fields = [
        field(101, "Message", 1, items=type_list([1, 2, 3, 4, 5, 12, 0])),
        field(102, "Channel", 2, "CHANNEL", items=channel_extra),
        field(103, "Controller", 3, "CC_NUM", conditions=[(1, [1, 2, 3, 4, 8])]),
        field(104, "Note", 3, "NOTE", conditions=[(1, [9, 10])]),
        field(105, "Program", 3, "RANGE", 0, 127, conditions=[(1, [11])]),
        field(106, "LSB / Second CC", 4, "RANGE", 0, 127, conditions=[(1, [3, 4, 5, 11])]),
        field(107, "MSB / Third CC", 5, "RANGE", 0, 127, conditions=[(1, [3, 4, 5, 11])]),
        field(108, "MMC Command", 3, "MMC", conditions=[(1, [7])]),
        field(201, "Message", 1, items=type_list([9, 10, 1, 8, 11])),
        field(301, "Message", 1, items=type_list([13, 1, 0])),
        field(401, "Message", 1, items=type_list([1, 8, 9, 10, 0])),
        field(501, "Message", 1, items=type_list([7, 0])),
        field(601, "Message", 1, items=type_list([12, 1, 5])),
        field(900, "Channel A", 64, "CHANNEL", gpid=5),
        field(901, "Channel B", 64, "CHANNEL", gpid=6),
        field(902, "Velocity Curve", 65, items=[("Soft", 0), ("Linear", 1), ("Hard", 2), ("Fixed", 3)], gpid=0),
        field(903, "Pad Threshold", 66, "RANGE", 1, 32, gpid=0),
        field(904, "Pad Lights", 67, "RANGE", 0, 15, gpid=0),
        field(905, "Clock Out", 68, items=[("Off", 0), ("On", 127)], gpid=0),
        field(906, "Base Note", 69, "NOTE", 0, 127, gpid=0),
        field(907, "Memory At Start", 70, "RANGE", 0, 8, gpid=0),
    ]
    item_types = [
        {"id": "encoder", "fields": [101, 102, 103, 106, 107]},
        {"id": "push", "fields": [401, 102, 103, 104]},
        {"id": "pad", "fields": [201, 102, 103, 104, 105, 106, 107]},
        {"id": "pressure", "fields": [301, 102, 103]},
        {"id": "transport", "fields": [501, 102, 103, 108]},
        {"id": "strip", "fields": [601, 102, 103, 106, 107]},
    ]

    controls, places = [], []
    for e in range(8):
        cid = "enc%d" % (e + 1)
        controls.append(control(cid, [item(e + 1, "Encoder %d" % (e + 1), "encoder"),
                                      item(e + 9, "Push %d" % (e + 1), "push")]))
        places.append(placement(cid, 60 + e * 112, 110, 72, 72, "ELLIPSE"))
    for p in range(8):
        r, c = divmod(p, 4)
        cid = "pad%d" % (p + 1)
        controls.append(control(cid, [item(p + 17, "Pad %d" % (p + 1), "pad"),
                                      item(p + 25, "Pressure %d" % (p + 1), "pressure")]))
        places.append(placement(cid, 60 + c * 118, 250 + r * 118, 100, 100, "ROUNDED_RECTANGLE"))
    for t, label in enumerate(["Rewind", "Forward", "Stop", "Play"]):
        cid = "transport%d" % (t + 1)
        controls.append(control(cid, [item(33 + t, label, "transport")]))
        places.append(placement(cid, 560 + t * 95, 520, 70, 44, "RECTANGLE"))
    controls.append(control("strip", [item(37, "Touch Strip", "strip")]))
    places.append(placement("strip", 560, 430, 370, 56, "STRIP"))

    shapes = [polygon("STRIP", [(0, 0), (100, 0), (100, 15), (0, 15)], corner=6)]
    editors = [
        editor(903, "slider", 560, 230, 90, 110, "Quarry8_threshold.png", 32),
        editor(906, "noteSlider", 680, 230, 90, 110, "Quarry8_note.png", 48),
        editor(905, "checkbox", 800, 270, 100, 30, panel="CLOCK"),
        editor(904, "bitCheckbox", 560, 370, 370, 30, panel='"Pads 1-4" "Pads 5-8" Encoders dis_Aux'),
    ]

    definition = {
        "name": "Quarry 8",
        "imagePath": "Quarry8.png",
        "usbVendorId": VENDOR_ID,
        "manufacturerId": MANUFACTURER_ID,
        "familyId": "0802",
        "productId": "02",
        "templateExtension": ".qry",
        "memories": 8,
        "badInquiryMessage": "",
        "firmwareFormat": "$0.$1$n3",
        "minFirmware": "2.1",
        "alternatives": [
            {
                "altName": "Quarry 8",
                "forceModeChoice": "Quarry 8",
                "usbProductId": 0x0220,
                "familyMemberId": "0001",
                "updateOnlyFamilyMemberId": "7f??",
                "sku": "ORV-QRY8",
                "firmwareUpdater": updater(
                    "midiplus", 0x0222, "Quarry8_v*.hex",
                    "The Quarry 8 switches to its update mode by itself. If its pads do not blink, hold Play and Stop while plugging it in.",
                    "The Quarry 8 restarts by itself.",
                    {"productKey": [0, 58, 126, 2, 81]}),
            },
            {
                "altName": "Quarry 8 Studio",
                "forceModeChoice": "Quarry 8 Studio",
                "usbProductId": 0x0221,
                "familyMemberId": "0002",
                "updateOnlyFamilyMemberId": "7f??",
                "sku": "ORV-QRY8-ST",
                "firmwareUpdater": updater(
                    "midiplus", 0x0222, "Quarry8_v*.hex",
                    "The Quarry 8 Studio switches to its update mode by itself. If its pads do not blink, hold Play and Stop while plugging it in.",
                    "The Quarry 8 Studio restarts by itself.",
                    {"productKey": [0, 58, 126, 2, 82]}),
            },
        ],
        "actions": ["store", "recall", "sync"],
        "globalFields": [{"group": "MIDI Channels", "fields": [900, 901]},
                         {"group": "Pads", "fields": [902, 903, 906]},
                         {"group": "DONT_SHOW_IN_PANEL", "fields": [904, 905]},
                         907],
        "fields": fields,
        "itemTypes": item_types,
        "controls": controls,
        "protocol": "orvalen_v2",
        "bulkOperation": {"bulkParamIds": [1, 2, 3], "bulkItemId": 127},
    }
    layout = {"shapes": shapes, "uicontrols": places, "uiparameditors": editors}
    return "Quarry8", definition, layout


# ---------------------------------------------------------------------------------------------
# Vexor Grid: the block protocol's fixed set of 173 items ("vexor")

def vexor_item_ids():
    """The item ids that the template block addresses, in block order, with their set number."""
    ids = []
    for i in range(55):
        if not 38 <= i <= 43:
            ids.append((1, i))
    for i in range(36):
        for s in range(8 if 24 <= i <= 29 else 1):
            ids.append((2, i + 256 + 1024 * s))
    for i in range(8):
        for s in range(5):
            ids.append((3, i + 512 + 1024 * s))
    for s in range(6):
        ids.append((4, 768 + 1024 * s))
    return ids


def vexor_grid():
    message = [("Off", 0), ("Note", 1), ("Control Change", 2), ("Program Change", 3),
               ("Pitch Bend", 4), ("Aftertouch", 5), ("MMC", 6)]
    fields = [
        field(1, "Message", 1, items=message),
        field(2, "Channel", 2, "CHANNEL"),
        field(3, "Acceleration", 3, items=[("None", 0), ("Slow", 1), ("Medium", 2), ("Fast", 3)],
              conditions=[(5, [1, 2, 3])]),
        field(4, "Switch Mode", 4, items=[("Momentary", 0), ("Toggle", 1), ("Trigger", 2)]),
        field(5, "Light", 5, items=[("Off", 0), ("Red", 1), ("Green", 2), ("Amber", 3)]),
        field(51, "Position", 5, "RANGE", 0, 7),
        field(52, "Encoder Mode", 5, items=[("Absolute", 0), ("Relative", 1), ("Relative Signed", 2), ("Increment", 3)]),
        field(6, "Number", 6, "RANGE", 0, 127),
        field(7, "Minimum", 7, "RANGE", 0, 127),
        field(8, "Maximum", 8, "RANGE", 0, 127),
    ]
    # No global fields: the template block holds the items' records only, so a global value
    # would never reach the device.
    item_types = [
        {"id": "switch", "fields": [1, 2, 4, 5, 6, 7, 8]},
        {"id": "pad", "fields": [1, 2, 4, 5, 6, 7, 8]},
        {"id": "selectSwitch", "fields": [1, 2, 51, 6, 7, 8]},
        {"id": "encoder", "fields": [1, 2, 52, 3, 6, 7, 8]},
        {"id": "padPressure", "fields": [1, 2, 6, 7, 8]},
        {"id": "touchpad", "fields": [1, 2, 6, 7, 8]},
        {"id": "fader", "fields": [1, 2, 6, 7, 8]},
    ]

    controls, places = [], []

    def add(cid, items, x, y, w, h, shape):
        controls.append(control(cid, items))
        places.append(placement(cid, x, y, w, h, shape))

    # Set 1: 32 grid pads (0-31), six row switches (32-37), eleven function switches (44-54).
    for i in range(32):
        r, c = divmod(i, 8)
        add("P%02d" % (i + 1), [item(i, "Pad %d" % (i + 1), "pad")],
            40 + c * 52, 330 + r * 52, 44, 44, "ROUNDED_RECTANGLE")
    for i in range(32, 38):
        add("R%d" % (i - 31), [item(i, "Row %d" % (i - 31), "switch")],
            40 + (i - 32) * 70, 300, 50, 20, "RECTANGLE")
    functions = ["Shift", "Setup", "Play", "Stop", "Record", "Loop", "Undo", "Left", "Right", "Up", "Down"]
    for n, i in enumerate(range(44, 55)):
        add("F%02d" % (n + 1), [item(i, functions[n], "switch")],
            470 + n * 47, 560, 38, 22, "RECTANGLE")

    # Set 2: 16 encoders (256-271), the pushes of encoders 1-8 (272-279), six eight-position
    # scene selectors (280-285, sub-indexes 0-7), six faders (286-291).
    for e in range(16):
        r, c = divmod(e, 8)
        items = [item(256 + e, "Enc %d" % (e + 1), "encoder")]
        if e < 8:
            items.append(item(272 + e, "Push %d" % (e + 1), "switch"))
        add("E%02d" % (e + 1), items, 40 + c * 55, 100 + r * 62, 46, 46, "ELLIPSE")
    for n in range(6):
        i = 24 + n
        items = [item(i + 256 + 1024 * s, "Scn%d-%d" % (n + 1, s + 1), "selectSwitch") for s in range(8)]
        add("S%d" % (n + 1), items, 40 + n * 70, 232, 56, 48, "CHEVRON")
    for n in range(6):
        i = 30 + n
        add("V%d" % (n + 1), [item(i + 256, "Fader %d" % (n + 1), "fader")],
            520 + n * 45, 100, 28, 170, "RECTANGLE")

    # Set 3: eight performance pads (512-519) with five items each.
    layers = [("Hit", "pad"), ("Press", "padPressure"), ("SlideX", "touchpad"),
              ("SlideY", "touchpad"), ("Rel", "switch")]
    for i in range(8):
        r, c = divmod(i, 4)
        items = [item(i + 512 + 1024 * s, "%s %d" % (layers[s][0], i + 1), layers[s][1]) for s in range(5)]
        add("X%d" % (i + 1), items, 470 + c * 72, 310 + r * 110, 60, 96, "OCTAGON")

    # Set 4: the touch pad (768) with six items.
    pad_items = [("Touch X", "touchpad"), ("Touch Y", "touchpad"), ("Touch Z", "padPressure"),
                 ("Tap", "switch"), ("Dbl Tap", "switch"), ("Hold", "switch")]
    add("TOUCH", [item(768 + 1024 * s, name, t) for s, (name, t) in enumerate(pad_items)],
        800, 100, 170, 170, "TOUCHPAD")

    block_ids = [i for _, i in vexor_item_ids()]
    defined = [it["id"] for c in controls for it in c["items"]]
    assert sorted(block_ids) == sorted(defined), "the Vexor Grid must hold exactly the block's items"
    assert len(defined) == 173

    shapes = [
        polygon("CHEVRON", [(0, 0), (70, 0), (100, 50), (70, 100), (0, 100), (30, 50)]),
        polygon("OCTAGON", [(30, 0), (70, 0), (100, 30), (100, 130), (70, 160), (30, 160), (0, 130), (0, 30)]),
        polygon("TOUCHPAD", [(0, 0), (100, 0), (100, 100), (0, 100)], corner=12),
    ]
    editors = []

    definition = {
        "name": "Vexor Grid",
        "imagePath": "VexorGrid.png",
        "usbVendorId": VENDOR_ID,
        "manufacturerId": MANUFACTURER_ID,
        "familyId": "0003",
        "productId": "03",
        "templateExtension": ".vxg",
        "memories": 0,
        "badInquiryMessage": "This Vexor Grid runs a firmware that Tandrel does not know.",
        "firmwareFormat": "v$0.$1",
        "minFirmware": "",
        "alternatives": [
            {
                "altName": "Vexor Grid",
                "forceModeChoice": "Vexor Grid",
                "usbProductId": 0x0300,
                "familyMemberId": "0003",
                "updateOnlyFamilyMemberId": "0f03",
                "sku": "ORV-VXG",
                "firmwareUpdater": updater(
                    "vexor", [0x0301], "VexorGrid_*.vxf",
                    "The Vexor Grid switches to its update mode by itself. If its screen does not say UPDATE, hold Shift and Setup while plugging it in.",
                    "The Vexor Grid restarts by itself when it is done.",
                    {"updateFileFirstLine": "VEXOR-GRID-FW"}),
            },
            {
                "altName": "Vexor Grid SE",
                "forceModeChoice": "",
                "usbProductId": 0x0302,
                "familyMemberId": "0004",
                "updateOnlyFamilyMemberId": "",
                "sku": "ORV-VXG-SE",
            },
        ],
        "actions": ["store"],
        "globalFields": [],
        "fields": fields,
        "itemTypes": item_types,
        "controls": controls,
        "protocol": "vexor",
    }
    layout = {"shapes": shapes, "uicontrols": places, "uiparameditors": editors}
    return "VexorGrid", definition, layout


# ---------------------------------------------------------------------------------------------
# Templates

def value_sets(definition):
    """Key -> values accepted by every field stored under that key, in the order of the last
    field stored there (its first value is the key's default), as the editor builds its map."""
    fields = {f["id"]: f for f in definition["fields"]}
    types = {str(t["id"]): t for t in definition["itemTypes"]}
    sets = {}
    defaults = {}

    def store(key, f):
        values = field_values(f)
        assert values, "field %d has no value" % f["id"]
        if key in sets:
            sets[key] = [v for v in sets[key] if v in values]
            assert sets[key], "no value fits every field of " + key
        else:
            sets[key] = values
        defaults[key] = values[0]

    items = sorted((it for c in definition["controls"] for it in c["items"]), key=lambda it: it["id"])
    for it in items:
        for fid in types[str(it["type"])]["fields"]:
            store("%d_%d" % (it["id"], fields[fid]["paramId"]), fields[fid])
    for entry in definition["globalFields"]:
        for fid in (entry["fields"] if isinstance(entry, dict) else [entry]):
            f = fields[fid]
            store("global_%d_%d" % (f.get("globalParamId", -1), f["paramId"]), f)
    for key, d in defaults.items():
        assert d in sets[key], "default of " + key + " does not fit all of its fields"
    return sets, defaults


def template_text(device, values):
    """The template file's exact text: CR LF line ends, tab indent, keys in code-point order."""
    text = "{\r\n\t\"device\": " + json.dumps(device, ensure_ascii=False) + ",\r\n"
    text += ",\r\n".join("\t\"%s\": %d" % (k, values[k]) for k in sorted(values))
    return text + "\r\n}"


def spread_values(sets, defaults, seed):
    """A deterministic, varied choice of valid values (the default for seed 0)."""
    if seed == 0:
        return dict(defaults)
    chosen = {}
    for n, key in enumerate(sorted(sets)):
        values = sets[key]
        chosen[key] = values[(n * 7 + seed * 13 + len(key)) % len(values)]
    return chosen


def write_templates(root, definition, presets):
    folder = os.path.join(root, "Templates", definition["name"], "Factory")
    os.makedirs(folder, exist_ok=True)
    sets, defaults = value_sets(definition)
    for seed, (name, overrides) in enumerate(presets):
        values = spread_values(sets, defaults, seed)
        for key, v in overrides.items():
            assert key in sets and v in sets[key], "preset value %s=%d does not fit" % (key, v)
            values[key] = v
        path = os.path.join(folder, name + definition["templateExtension"])
        with open(path, "wb") as out:
            out.write(template_text(definition["name"], values).encode("utf-8"))


# ---------------------------------------------------------------------------------------------
# User guide: a small hand-built PDF 1.4 file

GUIDE = [
    ("Tandrel User Guide", 20),
    ("", 11),
    ("Tandrel edits and stores the settings of Orvalen USB MIDI controllers.", 11),
    ("", 11),
    ("1. Choose your device", 14),
    ("The device list shows every supported model; connected ones are marked.", 11),
    ("Pick one and its picture appears. Click a control to edit its items.", 11),
    ("", 11),
    ("2. Templates", 14),
    ("A template is one complete set of values. Factory templates are read-only;", 11),
    ("use Save As... to keep your own copy. Templates can be imported and exported.", 11),
    ("", 11),
    ("3. Talking to the device", 14),
    ("Sync reads the device's working memory and then sends every edit at once.", 11),
    ("Store To and Recall From move templates into and out of numbered memories", 11),
    ("on the models that have them. The MIDI Console lists all the traffic.", 11),
    ("", 11),
    ("4. Firmware", 14),
    ("Device > Firmware Upgrade... writes a new firmware file. Follow the", 11),
    ("instructions on screen and do not unplug the device while it runs.", 11),
]


def pdf_escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def user_guide_pdf():
    lines = ["BT", "72 760 Td"]
    first = True
    for text, size in GUIDE:
        if not first:
            lines.append("0 -%d Td" % (size + 8))
        first = False
        lines.append("/F1 %d Tf" % size)
        lines.append("(%s) Tj" % pdf_escape(text))
    lines.append("ET")
    stream = "\n".join(lines).encode("latin-1")

    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
        b"<< /Title (Tandrel User Guide) /Author (Orvalen) >>",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for n, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n" % (len(objects) + 1)
    out += b"0000000000 65535 f \n"
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 6 0 R >>\n" % (len(objects) + 1)
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


# ---------------------------------------------------------------------------------------------

def write_json(path, obj):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        json.dump(obj, out, indent=2, ensure_ascii=False)
        out.write("\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data")
    resources = os.path.join(root, "Resources")
    os.makedirs(resources, exist_ok=True)

    devices = [
        (tessel16(), [("Default", {}), ("Mixer", {"global_0_2": 0}), ("Drum Pads", {"global_0_2": 9})]),
        (quarry8(), [("Default", {}), ("Live Set", {"1_1": 1, "1_3": 7}), ("Studio", {"global_5_64": 1})]),
        (vexor_grid(), [("Default", {}), ("Performance", {"0_1": 1}), ("Arranger", {})]),
    ]
    for (base, definition, layout), presets in devices:
        write_json(os.path.join(resources, base + ".json"), definition)
        write_json(os.path.join(resources, base + ".ui"), layout)
        write_templates(root, definition, presets)

    with open(os.path.join(resources, "User_Guide.pdf"), "wb") as out:
        out.write(user_guide_pdf())


if __name__ == "__main__":
    main()
