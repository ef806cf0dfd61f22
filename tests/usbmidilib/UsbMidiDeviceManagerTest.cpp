/*
 * Tests the base UsbMidiDeviceManager in two parts. The first is the process-wide instance,
 * handled through SetInstance, GetInstance, HasInstance, DeleteInstance and SetFactory. The second
 * is the default bodies of its operations: called on another object they forward to the instance,
 * and called on the instance itself they do nothing. An InstanceGuard in each test deletes the
 * instance and sets an empty factory at the end, so no test leaves either behind for the next.
 */
#include "UsbMidiDeviceManager.h"
#include "support/ThreadedSuites.h"

#include <gtest/gtest.h>

TANDREL_THREADED_SUITE (UsbMidiDeviceManager);

namespace
{
/** Overrides nothing: every operation falls back to the interface's own bodies. */
class BareManager : public UsbMidiDeviceManager
{
public:
    // When a flag is given, the destructor sets it, so a test can see when a manager it handed
    // over was destroyed.
    explicit BareManager (bool* deleted = nullptr) : deletedFlag (deleted) {}
    ~BareManager() override
    {
        if (deletedFlag != nullptr)
            *deletedFlag = true;
    }
    bool* deletedFlag;
};

/** Records what reaches it. */
class CountingManager : public UsbMidiDeviceManager
{
public:
    // Every operation is overridden with a counter. GetDevicePortsIndex returns one fixed pair, so
    // a forwarded call can be recognised by its result.
    void AddDeviceSupport (unsigned short, unsigned short) override { ++adds; }
    void RemoveDeviceSupport (unsigned short, unsigned short) override { ++removes; }
    std::vector<midiInstancePorts> GetDevicePortsIndex (unsigned short, unsigned short) override { return { { 3, 4, "in", "out" } }; }
    // Added listeners are stored, so listenerCount shows how many additions arrived; removals are
    // only counted.
    void AddListener (Listener* l) override { listeners.push_back (l); }
    void RemoveListener (Listener*) override { ++listenerRemovals; }
    size_t listenerCount() const { return listeners.size(); }
    int adds = 0, removes = 0, listenerRemovals = 0;
};

struct NullListener : UsbMidiDeviceManager::Listener
{
    void ConnectedDevice (unsigned short, unsigned short) override {}
    void RemovedDevice (unsigned short, unsigned short) override {}
};

/** Leaves no instance and no factory behind. */
struct InstanceGuard
{
    // As a destructor it runs even after a failed ASSERT ends the test early.
    ~InstanceGuard()
    {
        UsbMidiDeviceManager::DeleteInstance();
        UsbMidiDeviceManager::SetFactory ({});
    }
};
} // namespace

TEST (UsbMidiDeviceManager, OperationsNotOverriddenDoNothingOnTheInstanceItself)
{
    InstanceGuard guard;
    auto owned = std::make_unique<BareManager>();
    auto* bare = owned.get();
    UsbMidiDeviceManager::SetInstance (std::move (owned));
    ASSERT_EQ (UsbMidiDeviceManager::GetInstance(), bare);

    NullListener listener;
    bare->AddDeviceSupport (1, 2); // would recurse forever if forwarded to itself
    bare->RemoveDeviceSupport (1, 2);
    // The default body on the instance itself returns an empty list.
    EXPECT_TRUE (bare->GetDevicePortsIndex (1, 2).empty());
    bare->AddListener (&listener);
    bare->RemoveListener (&listener);
}

TEST (UsbMidiDeviceManager, OtherObjectsForwardToTheInstance)
{
    InstanceGuard guard;
    auto owned = std::make_unique<CountingManager>();
    auto* counting = owned.get();
    UsbMidiDeviceManager::SetInstance (std::move (owned));

    // other is not the instance, so its default bodies pass each call on to the CountingManager.
    BareManager other;
    NullListener listener;
    other.AddDeviceSupport (1, 2);
    other.RemoveDeviceSupport (1, 2);
    EXPECT_EQ (other.GetDevicePortsIndex (1, 2), (std::vector<UsbMidiDeviceManager::midiInstancePorts> { { 3, 4, "in", "out" } }));
    other.AddListener (&listener);
    other.AddListener (nullptr); // ignored
    // Neither null call is passed on: listenerCount ends at one and listenerRemovals at one.
    other.RemoveListener (nullptr);
    other.RemoveListener (&listener);

    EXPECT_EQ (counting->adds, 1);
    EXPECT_EQ (counting->removes, 1);
    EXPECT_EQ (counting->listenerCount(), 1u);
    EXPECT_EQ (counting->listenerRemovals, 1);
}

TEST (UsbMidiDeviceManager, InstanceLifecycle)
{
    InstanceGuard guard;
    bool firstDeleted = false, secondDeleted = false;
    int created = 0;
    // The factory counts its calls and tags its product with firstDeleted.
    UsbMidiDeviceManager::SetFactory ([&] { ++created; return std::make_unique<BareManager> (&firstDeleted); });
    // Deleting first means GetInstance has to go through the factory.
    UsbMidiDeviceManager::DeleteInstance();
    EXPECT_FALSE (UsbMidiDeviceManager::HasInstance());

    // GetInstance builds the instance from the factory on first use and returns the same object
    // afterwards, so created stays at 1.
    auto* first = UsbMidiDeviceManager::GetInstance();
    EXPECT_EQ (UsbMidiDeviceManager::GetInstance(), first);
    EXPECT_EQ (created, 1);

    // SetInstance destroys the previous instance, as firstDeleted shows, and installs the new one.
    UsbMidiDeviceManager::SetInstance (std::make_unique<BareManager> (&secondDeleted));
    EXPECT_TRUE (firstDeleted);
    EXPECT_NE (UsbMidiDeviceManager::GetInstance(), nullptr);

    UsbMidiDeviceManager::DeleteInstance();
    EXPECT_TRUE (secondDeleted);
    EXPECT_FALSE (UsbMidiDeviceManager::HasInstance());
    UsbMidiDeviceManager::DeleteInstance(); // nothing to delete
}
