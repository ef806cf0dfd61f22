#pragma once

#include "view/Look.h"

#include <memory>

namespace tnv::test
{
/** The program's look, made the default look for as long as the object lives. Declare it before
    the components that draw with it, so that it goes after them: the default look is reset before
    the look is deleted, as the main window does. */
class ScopedLook
{
public:
    ScopedLook() : look (std::make_unique<Look>())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
    }

    ~ScopedLook()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        look.reset();
    }

    ScopedLook (const ScopedLook&) = delete;
    ScopedLook& operator= (const ScopedLook&) = delete;

    Look& operator*() const { return *look; }
    Look* operator->() const { return look.get(); }
    Look* get() const { return look.get(); }

private:
    std::unique_ptr<Look> look;
};
} // namespace tnv::test
