#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ from the sample data
(data/) and the protocols' documented byte examples. The corpora are committed; run this again
after the sample data or an input layout of fuzz/FuzzTargets.h changes."""

import json
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
RESOURCES = os.path.join(ROOT, "data", "Resources")
TEMPLATES = os.path.join(ROOT, "data", "Templates")
SAMPLES = ["Quarry8", "Tessel16", "VexorGrid"]  # order of the template target's first byte


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def dump(value):
    return json.dumps(value, ensure_ascii=False).encode()


def trimmed_definition(sample):
    """The sample definition pair keeping one control of each kind (its items' types, its
    members, its layout's members and shape) and the layouts of those controls only: every
    part of the format (variants, actions, fields, item types, controls and items, global
    fields, bulk operation, shapes, control and field layouts) at a fraction of the size, so
    that each mutation of the seed runs fast. The layouts naming no control are kept."""
    main = json.loads(read(os.path.join(RESOURCES, sample + ".json")))
    layout = json.loads(read(os.path.join(RESOURCES, sample + ".ui")))
    layouts = {str(ui.get("id")): ui for ui in layout.get("uicontrols", [])}
    kept, kinds = [], set()
    for control in main.get("controls", []):
        ui = layouts.get(str(control.get("id")), {})
        kind = (tuple(sorted(str(item.get("type")) for item in control.get("items", []))),
                tuple(sorted(control)), tuple(sorted(ui)), ui.get("shape"))
        if kind not in kinds:
            kinds.add(kind)
            kept.append(control)
    main["controls"] = kept
    ids = {str(control.get("id")) for control in main["controls"]}
    named = {str(control.get("id")) for control in json.loads(read(os.path.join(RESOURCES, sample + ".json")))["controls"]}
    layout["uicontrols"] = [ui for ui in layout.get("uicontrols", [])
                            if str(ui.get("id")) in ids or str(ui.get("id")) not in named]
    return dump(main), dump(layout)


# Definition pairs: main file, NUL, layout file. The sample definitions trimmed (see above);
# the whole samples are read by the program's own tests.
for sample in SAMPLES:
    main, layout = trimmed_definition(sample)
    write("fuzz_definition", sample, main + b"\0" + layout)
write("fuzz_definition", "minimal", b'{"name":"X","protocol":"orvalen_v2","alternatives":[{}]}\0{}')

def trimmed_template(text, most=64):
    """A factory template of more than `most` values cut to the values of distinct kinds (global
    or not, parameter, value), at most `most`, written as the program writes templates (CR LF,
    tab indent, "device" first). The values left out read as missing, which the load gives
    0 just the same: every part of the format stays."""
    values = json.loads(text)
    if len(values) <= most + 1:
        return text
    kept, kinds = [], set()
    for key, value in values.items():
        kind = (key.startswith("global"), key.rsplit("_", 1)[-1], value)
        if key != "device" and kind not in kinds and len(kept) < most:
            kinds.add(kind)
            kept.append(key)
    lines = ['\t"device": ' + json.dumps(values["device"], ensure_ascii=False)]
    lines += ['\t"%s": %d' % (key, values[key]) for key in kept]
    return ("{\r\n" + ",\r\n".join(lines) + "\r\n}").encode()


# Templates: device index, then the file.
for index, sample in enumerate(SAMPLES):
    device = json.loads(read(os.path.join(RESOURCES, sample + ".json")))["name"]
    factory = os.path.join(TEMPLATES, device, "Factory")
    for name in sorted(os.listdir(factory)):
        write("fuzz_template", sample + "-" + name.rsplit(".", 1)[0].replace(" ", "_"),
              bytes([index]) + trimmed_template(read(os.path.join(factory, name))))
write("fuzz_template", "partial", b"\0{\"device\": \"Quarry 8\", \"1_1\": 300, \"global_64_64\": -5, \"1_2\": \"12\"}")

# Identity: manufacturer id, family id, revision format, member patterns (NUL-separated), flags,
# then replies. Identity reply layout: F0 7E dev 06 02 M(1 or 3) F(2) member(2) rev(4) F7.
identity = [
    ("003a7e", "0802", "$0.$1$n3", "0001\n00[01]2\n--\n7f7f", 0,
     "f0 7e 00 06 02 00 3a 7e 08 02 00 01 02 01 00 05 f7"),
    ("003a7e", "1605", "$0.$1.$2", "000?\n--\n1fff", 1,
     "f0 7e 7f 06 02 00 3a 7e 16 05 1f ff 01 02 03 00 f7"),
    ("41", "0003", "v$0.$1", "0*", 0,
     "f0 7e 10 06 02 41 00 03 00 01 01 00 00 00 f7"),
    ("003a7e", "0003", "v$7", "[0", 0, "f0 7e 00 06 02 00 3a 7e 00 03 00 00 f7"),
]
for n, (m, f, fmt, patterns, flags, reply) in enumerate(identity):
    write("fuzz_identity", "reply%d" % n,
          b"\0".join(x.encode() for x in (m, f, fmt, patterns)) + b"\0" + bytes([flags]) + h(reply))

# Per-value replies: mode, two selector bytes, replies.
# orvalen_v1, manufacturer 00 3A 7E, product 05 (the sample Tessel 16).
v1 = [
    (0, 0, 0, "f0 00 3a 7e 05 01 02 0c 40 f7"),
    (2, 0, 2, "f0 00 3a 7e 05 02 02 33 f7"),
    (2, 12, 1, "f0 00 3a 7e 05 01 02 0c 40 f7 f0 00 3a 7e 05 01 02 0d f7"),
    (1, 0, 0, "f0 00 3a 7e 05 01 02 00 10 01 11 02 12 03 13 f7"),
    (1, 0, 0, "f0 00 3a 7e 05 01 02 f7 f0 00 3a 7e 05 01 02 05 f7"),
]
for n, (mode, a, b, replies) in enumerate(v1):
    write("fuzz_replies_v1", "reply%d" % n, bytes([mode, a, b]) + h(replies))
# orvalen_v2, manufacturer 00 3A 7E, product 02 (the sample Quarry 8).
v2 = [
    (0, 0, 0, "f0 00 3a 7e 00 02 02 00 03 02 05 f7"),
    (2, 2, 3, "f0 00 3a 7e 11 02 02 00 03 02 05 f7"),
    (2, 0, 64, "f0 00 3a 7e 7f 02 02 00 40 00 7f f7"),
    (1, 0, 0, "f0 00 3a 7e 00 02 02 00 01 00 10 01 11 02 12 03 13 f7"),
    (1, 0, 0, "f0 00 3a 7e 00 02 02 00 01 f7 f0 00 3a 7e 00 02 02 00 01 00 f7"),
]
for n, (mode, a, b, replies) in enumerate(v2):
    write("fuzz_replies_v2", "reply%d" % n, bytes([mode, a, b]) + h(replies))

# Moved controls: number of value changes, each (index, value) as two 16-bit words, then the batch.
batches = {
    "cc": "b0 07 40 07 41 b1 0a 00",
    "nrpn": "b0 63 01 62 02 06 40 b0 26 00",
    "rpn": "b0 65 00 64 00 06 02",
    "notes": "90 3c 64 80 3c 00 a0 3c 10",
    "program": "c0 05 c3 7f",
    "bend": "e0 00 40 e5 7f 7f",
    "pressure": "d0 40",
    "mmc": "f0 7f 7f 06 02 f7 f0 7f 00 06 03 f7",
    "mixed": "b0 07 40 90 3c 64 fe f8 b0 07 41",
}
for name, batch in batches.items():
    for target in ("fuzz_moved_control_v1", "fuzz_moved_control_v2"):
        write(target, name, bytes([0]) + h(batch))
changes = struct.pack("<Hh", 0, 7) + struct.pack("<Hh", 1, 1) + struct.pack("<Hh", 2, 16)
for target in ("fuzz_moved_control_v1", "fuzz_moved_control_v2"):
    write(target, "changed", bytes([3]) + changes + h(batches["mixed"]))

# Vexor: mode 0 a received frame, 1 an acknowledgement for a counter, 2 a payload to encode.
write("fuzz_vexor", "frame-encoded", bytes([0]) + h("f0 00 3a 7e 03 01 05 03 03 06 00 01 01 00 00 00 00 05 f7"))
write("fuzz_vexor", "frame-raw", bytes([0]) + h("f0 00 3a 7e 03 01 09 00 02 f7"))
write("fuzz_vexor", "frame-empty-encoded", bytes([0]) + h("f0 00 3a 7e 03 01 09 00 02 00 f7"))
write("fuzz_vexor", "ack", bytes([1, 5]) + h("f0 00 3a 7e 03 01 05 01 0a 00 00 00 00 00 00 00 00 00 f7"))
write("fuzz_vexor", "ack-other", bytes([1, 6]) + h("f0 00 3a 7e 03 01 05 01 0a 00 01 00 00 00 00 00 00 00 f7"))
write("fuzz_vexor", "encode", bytes([2, 1, 3, 5]) + h("01 02 03"))
write("fuzz_vexor", "encode-full", bytes([2, 1, 4, 0xff]) + bytes(range(0, 256, 9))[:28])
write("fuzz_vexor", "raw-full", bytes([2, 0, 2, 9]) + bytes(range(38)))
