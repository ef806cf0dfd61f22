/*
 * Implements the test session control channel. A Reader thread waits on the command pipe, splits
 * what arrives into lines and posts each line, numbered, to the message thread. There answer runs
 * it through RunCommand and writes the JSON result to a numbered answer file. RunCommand
 * dispatches to DescribeLayout, which flattens each showing window's visible components into a
 * list linked by parent index, to DescribeSimulatedState, or to the simulated service's command
 * runner. ServiceState and ServiceCommand choose at compile time whether the service offers
 * StateAsJson and RunCommand.
 */
#include "SessionControl.h"

#include "CLog.h"
#include "model/Control.h"
#include "model/Editor.h"
#include "model/Field.h"
#include "model/Item.h"
#include "view/console/MidiConsole.h"
#include "view/editors/FieldHolder.h"
#include "view/panels/ItemFieldPanel.h"
#include "view/picture/ControlButton.h"

#include "sim/SimulatedMidiService.h"

#include <cstdlib>
#include <type_traits>
#include <typeinfo>
#include <utility>

#if defined(__GNUG__)
 #include <cxxabi.h>
#endif

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <poll.h>
 #include <unistd.h>
#endif

namespace tnv
{
namespace
{
constexpr const char* kEnvironmentVariable = "TANDREL_SESSION_CONTROL";
constexpr const char* kCommandPipe = "commands";

juce::String className (const juce::Component& component)
{
    // Under GCC or Clang the ABI demangler gives a readable name; otherwise, or when demangling
    // fails, the raw typeid name is returned.
    const char* mangled = typeid (component).name();
#if defined(__GNUG__)
    int status = 0;
    if (char* demangled = abi::__cxa_demangle (mangled, nullptr, nullptr, &status))
    {
        juce::String name (demangled);
        // The demangler allocates its result with malloc, so the caller frees it.
        std::free (demangled);
        return name;
    }
#endif
    return mangled;
}

juce::var rectangle (juce::Rectangle<int> r)
{
    // The rectangle becomes a four-element array: x, y, width, height.
    return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
}

/** The part of the component that its ancestors do not clip away, in screen coordinates. */
juce::Rectangle<int> visibleScreenArea (const juce::Component& component)
{
    auto area = component.getScreenBounds();
    // Each ancestor's bounds clip the area: a component at 0,0,100,50 inside a parent at 0,0,60,60
    // gives 0,0,60,50, and one scrolled out of view gives an empty rectangle.
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        area = area.getIntersection (parent->getScreenBounds());
    return area;
}

/** What a person reads on the component, when it shows a text. */
juce::String shownText (juce::Component& component)
{
    if (auto* button = dynamic_cast<juce::Button*> (&component))
        return button->getButtonText();
    if (auto* label = dynamic_cast<juce::Label*> (&component))
        return label->getText();
    if (auto* combo = dynamic_cast<juce::ComboBox*> (&component))
        return combo->getText();
    if (auto* editor = dynamic_cast<juce::TextEditor*> (&component))
        return editor->getText();
    if (auto* group = dynamic_cast<juce::GroupComponent*> (&component))
        return group->getText();
    if (auto* alert = dynamic_cast<juce::AlertWindow*> (&component))
        return alert->getDescription(); // the title, ". " and the message
    return {};
}

/** Whether a click at the middle of the component's visible part reaches it within its window:
    the component under that point is the component itself, one of its children, or one of its
    parents (a component may pass its clicks on), not a sibling that lies over it. */
bool reachable (juce::Component& component, juce::Rectangle<int> visible)
{
    auto* window = component.getTopLevelComponent();
    // A component without a window, or with nothing visible, counts as unreachable.
    if (window == nullptr || visible.isEmpty())
        return false;
    // The screen-coordinate centre is converted to the window's local coordinates before the hit
    // test.
    auto* hit = window->getComponentAt (window->getLocalPoint (nullptr, visible.getCentre()));
    return hit != nullptr && (hit == &component || component.isParentOf (hit) || hit->isParentOf (&component));
}

/** Adds the component and its children to the list. It is called for showing components only:
    their visible children show too. (Asking each component whether it shows asks the window
    system about its window every time, which costs a round trip to the X server.) */
void describe (juce::Component& component, int parentIndex, juce::Array<juce::var>& list)
{
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("class", className (component));
    entry->setProperty ("name", component.getName());
    entry->setProperty ("id", component.getComponentID());
    entry->setProperty ("parent", parentIndex);
    entry->setProperty ("bounds", rectangle (component.getScreenBounds()));
    const auto visible = visibleScreenArea (component);
    entry->setProperty ("visible", rectangle (visible));
    // What stands between a click and the component: disabled, behind a modal component, or
    // covered by another component at its middle.
    entry->setProperty ("enabled", component.isEnabled());
    // blocked, selected and focused are written only when true, which keeps the entries short.
    if (component.isCurrentlyBlockedByAnotherModalComponent())
        entry->setProperty ("blocked", true);
    entry->setProperty ("reachable", reachable (component, visible));
    if (const auto text = shownText (component); text.isNotEmpty())
        entry->setProperty ("text", text);
    // Menu items and list rows only say what they are to accessibility clients.
    if (auto* handler = component.getAccessibilityHandler())
    {
        if (const auto title = handler->getTitle(); title.isNotEmpty())
            entry->setProperty ("title", title);
        if (handler->getCurrentState().isSelected())
            entry->setProperty ("selected", true);
    }
    if (component.hasKeyboardFocus (false))
        entry->setProperty ("focused", true);
    if (auto* button = dynamic_cast<juce::Button*> (&component))
        entry->setProperty ("on", button->getToggleState());
    if (auto* tab = dynamic_cast<juce::TabBarButton*> (&component))
        entry->setProperty ("front", tab->isFrontTab());
    if (auto* slider = dynamic_cast<juce::Slider*> (&component))
    {
        entry->setProperty ("value", slider->getValue());
        entry->setProperty ("minimum", slider->getMinimum());
        entry->setProperty ("maximum", slider->getMaximum());
    }
    if (auto* combo = dynamic_cast<juce::ComboBox*> (&component))
        entry->setProperty ("value", combo->getSelectedId());
    if (auto* control = dynamic_cast<ControlButton*> (&component); control != nullptr && control->GetControl() != nullptr)
    {
        entry->setProperty ("control", control->GetControl()->GetId());
        juce::Array<juce::var> items;
        for (auto* item : control->GetControl()->GetItems())
            items.add (item->GetId());
        entry->setProperty ("items", items);
    }
    if (auto* panel = dynamic_cast<ItemFieldPanel*> (&component); panel != nullptr && panel->GetControl() != nullptr)
        entry->setProperty ("control", panel->GetControl()->GetId());
    if (auto* holder = dynamic_cast<FieldHolder*> (&component); holder != nullptr && holder->GetField() != nullptr)
    {
        auto* field = holder->GetField();
        // A holder without an item shows a global field, so its key is built from the global
        // parameter id.
        const bool global = holder->GetItem() == nullptr;
        entry->setProperty ("field", field->GetName());
        entry->setProperty ("key", global ? Editor::BuildKey (field->GetGlobalParamId(), field->GetParamId(), true)
                                          : Editor::BuildKey (holder->GetItem()->GetId(), field->GetParamId(), false));
    }
    if (auto* console = dynamic_cast<MidiConsole::MidiTextLayout*> (&component))
    {
        juce::Array<juce::var> lines;
        for (int i = 0; i < console->GetNumLines(); ++i)
            lines.add (console->GetLine (i).GetText (console->IsHexDisplay()));
        entry->setProperty ("lines", lines);
    }

    // The index is taken before the entry is added, so children carry this entry's position as
    // their parent; the list is pre-order, each parent before its children.
    const int index = list.size();
    list.add (juce::var (entry));
    for (auto* child : component.getChildren())
        if (child->isVisible())
            describe (*child, index, list);
}

/** The simulated service's state and command runner, where the service offers them. */
template <typename Service, typename = void>
struct ServiceState
{
    // Without StateAsJson, the state holds only the device names.
    static juce::var Get (Service& service)
    {
        juce::Array<juce::var> devices;
        for (const auto& device : service.GetDevices())
            devices.add (device->GetName());
        auto* object = new juce::DynamicObject();
        object->setProperty ("devices", devices);
        return juce::var (object);
    }
};

// This specialisation is chosen when StateAsJson exists; it returns a var result as is and parses
// any other result as JSON text.
template <typename Service>
struct ServiceState<Service, std::void_t<decltype (std::declval<Service&>().StateAsJson())>>
{
    static juce::var Get (Service& service)
    {
        const auto state = service.StateAsJson();
        if constexpr (std::is_same_v<std::decay_t<decltype (state)>, juce::var>)
            return state;
        else
            return juce::JSON::parse (state);
    }
};

template <typename Service, typename = void>
struct ServiceCommand
{
    // Without RunCommand, every sim command gets this error text.
    static juce::String Run (Service&, const juce::String&) { return "error: the simulated service takes no commands"; }
};

template <typename Service>
struct ServiceCommand<Service, std::void_t<decltype (std::declval<Service&>().RunCommand (juce::String()))>>
{
    static juce::String Run (Service& service, const juce::String& words) { return service.RunCommand (words); }
};

juce::var failure (const juce::String& text)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("error", text);
    return juce::var (object);
}
} // namespace

//==============================================================================
/** Reads command lines from the pipe and hands each to the message thread. The pipe is opened
    for reading and writing, so it never reports an end when a test's writer closes it; a second
    pipe wakes the thread when it has to stop. */
class SessionControl::Reader : public juce::Thread
{
public:
    Reader (SessionControl& owner, const juce::File& pipe) : juce::Thread ("Session control"), weakOwner (&owner)
    {
#if ! JUCE_WINDOWS
        // Non-blocking, so a read after poll never stalls; close-on-exec, so child processes do
        // not inherit the descriptor.
        commandFd = ::open (pipe.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // If the wake pipe cannot be made, the command descriptor is closed, so IsOpen reports
        // false and the thread is never started.
        if (commandFd >= 0 && ::pipe (wakeFds) != 0)
        {
            ::close (commandFd);
            commandFd = -1;
        }
#else
        juce::ignoreUnused (pipe);
#endif
    }

    ~Reader() override
    {
#if ! JUCE_WINDOWS
        signalThreadShouldExit();
        if (commandFd >= 0)
        {
            const char stop = 0;
            // One byte on the wake pipe ends the poll, which otherwise waits forever.
            [[maybe_unused]] const auto written = ::write (wakeFds[1], &stop, 1);
        }
        stopThread (5000);
        // Descriptors are closed only after the thread has stopped or the 5 second wait has ended.
        for (int fd : { commandFd, wakeFds[0], wakeFds[1] })
            if (fd >= 0)
                ::close (fd);
#endif
    }

    bool IsOpen() const { return commandFd >= 0; }

    void run() override
    {
#if ! JUCE_WINDOWS
        juce::MemoryBlock pending;
        while (! threadShouldExit())
        {
            pollfd fds[2] = { { commandFd, POLLIN, 0 }, { wakeFds[0], POLLIN, 0 } };
            // An interrupting signal only repeats the wait; any other poll error ends the thread.
            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                TNV_LOG ("common", LogError, "Session control: the command pipe cannot be read");
                return;
            }
            // A stop request is honoured before any commands still pending in the pipe.
            if ((fds[1].revents & POLLIN) != 0 || threadShouldExit())
                return;
            char buffer[1024];
            const auto count = ::read (commandFd, buffer, sizeof (buffer));
            // A non-blocking read can return no data; the loop simply waits again.
            if (count <= 0)
                continue;
            // Bytes accumulate across reads, because a line may arrive in pieces.
            pending.append (buffer, (size_t) count);
            for (;;)
            {
                const auto text = pending.toString();
                const int end = text.indexOfChar ('\n');
                if (end < 0)
                    break;
                const auto line = text.substring (0, end).trim();
                // The line is removed by its UTF-8 byte count, newline included, because pending
                // holds bytes while end is a character index.
                pending.removeSection (0, (size_t) text.substring (0, end + 1).getNumBytesAsUTF8());
                // Blank lines are skipped and take no number.
                if (line.isEmpty())
                    continue;
                // Numbers start at 1 and count non-blank lines only, matching the answer file
                // names.
                const int number = ++commands;
                // The callback holds only a weak reference; once the control is destroyed, its
                // queued commands do nothing.
                juce::MessageManager::callAsync ([owner = weakOwner, number, line]
                {
                    if (auto* control = owner.get())
                        control->answer (number, line);
                });
            }
        }
#endif
    }

private:
    juce::WeakReference<SessionControl> weakOwner;
    int commandFd = -1;
    int wakeFds[2] = { -1, -1 };
    int commands = 0;
};

//==============================================================================
std::unique_ptr<SessionControl> SessionControl::StartFromEnvironment()
{
    const char* value = std::getenv (kEnvironmentVariable);
    // Returns null when the variable is unset or empty, or when no simulated service runs.
    if (value == nullptr || *value == 0 || sim::SimulatedMidiService::Current() == nullptr)
        return nullptr;
    const juce::File folder (juce::String::fromUTF8 (value));
    // A relative path, or a path that is not an existing folder, is rejected.
    if (! juce::File::isAbsolutePath (folder.getFullPathName()) || ! folder.isDirectory())
    {
        TNV_LOG ("common", LogWarning, "Session control: no folder ", folder.getFullPathName());
        return nullptr;
    }
    auto control = std::make_unique<SessionControl> (folder);
    if (! control->IsListening())
    {
        TNV_LOG ("common", LogWarning, "Session control: cannot open ", folder.getChildFile (kCommandPipe).getFullPathName());
        return nullptr;
    }
    TNV_LOG ("common", LogNotice, "Session control listening in ", folder.getFullPathName());
    return control;
}

SessionControl::SessionControl (const juce::File& controlFolder)
    : folder (controlFolder)
{
    // Made here, once the weak reference master (declared last) exists.
    reader = std::make_unique<Reader> (*this, controlFolder.getChildFile (kCommandPipe));
    if (reader->IsOpen())
        reader->startThread();
}

SessionControl::~SessionControl()
{
    // The reader is destroyed first, so no new callbacks are queued; clearing the master reference
    // then turns the queued ones into no-ops.
    reader.reset();
    masterReference.clear();
}

bool SessionControl::IsListening() const
{
    return reader->IsOpen();
}

void SessionControl::answer (int number, const juce::String& line)
{
    const auto text = juce::JSON::toString (RunCommand (line));
    const auto target = folder.getChildFile ("answer-" + juce::String (number) + ".json");
    const auto temporary = target.getSiblingFile (target.getFileName() + ".part");
    // The answer is written to a .part file and then moved into place; a failure in either step is
    // logged and the answer is lost.
    if (! temporary.replaceWithText (text) || ! temporary.moveFileTo (target))
        TNV_LOG ("common", LogError, "Session control: cannot write ", target.getFullPathName());
}

juce::var SessionControl::RunCommand (const juce::String& line)
{
    // The first word is the command and the trimmed rest its arguments: "sim load x" gives "sim"
    // and "load x"; a line with no space has empty arguments.
    const auto command = line.upToFirstOccurrenceOf (" ", false, false);
    const auto arguments = line.fromFirstOccurrenceOf (" ", false, false).trim();
    if (command == "layout")
        return DescribeLayout();
    if (command == "state")
        return DescribeSimulatedState();
    if (command == "sim")
    {
        auto service = sim::SimulatedMidiService::Current();
        if (service == nullptr)
            return failure ("no simulated service");
        auto* object = new juce::DynamicObject();
        // The service's reply text is wrapped in an object under "reply".
        object->setProperty ("reply", ServiceCommand<sim::SimulatedMidiService>::Run (*service, arguments));
        return juce::var (object);
    }
    return failure ("unknown command: " + command);
}

juce::var SessionControl::DescribeLayout()
{
    juce::Array<juce::var> windows;
    auto& desktop = juce::Desktop::getInstance();
    // Only showing top-level components of the desktop are described.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || ! window->isShowing())
            continue;
        auto* object = new juce::DynamicObject();
        object->setProperty ("title", window->getName());
        object->setProperty ("class", className (*window));
        object->setProperty ("bounds", rectangle (window->getScreenBounds()));
        object->setProperty ("focused", window->hasKeyboardFocus (true));
        // The window system's id of the window (an X window id on Linux), so that a test can
        // ask the X server which window lies on top at a point.
        object->setProperty ("native", (juce::int64) (juce::pointer_sized_int) window->getWindowHandle());
        juce::Array<juce::var> components;
        // The window's own entry has parent -1, and indices count within each window's list.
        describe (*window, -1, components);
        object->setProperty ("components", components);
        windows.add (juce::var (object));
    }
    auto* result = new juce::DynamicObject();
    result->setProperty ("windows", windows);
    // A modal component takes every click and key of the other windows.
    juce::Array<juce::var> modal;
    for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
        if (auto* component = juce::Component::getCurrentlyModalComponent (i))
            modal.add (className (*component) + (component->isShowing() ? "" : " (hidden)"));
    result->setProperty ("modal", modal);
    return juce::var (result);
}

juce::var SessionControl::DescribeSimulatedState()
{
    auto service = sim::SimulatedMidiService::Current();
    if (service == nullptr)
        return failure ("no simulated service");
    // The state comes from StateAsJson when the service has it, otherwise from the device names.
    return ServiceState<sim::SimulatedMidiService>::Get (*service);
}
} // namespace tnv
