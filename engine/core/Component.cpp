/*
 * Connects a component to the loop of its node: switching it on or off and starting or stopping
 * routines are checked here against the component's flags, then passed on through
 * detail::LoopProtocol. The component shares ownership of its routine records, so handles given
 * out stay readable after it is gone. Without a loop, a switch only records the new value and a
 * routine ends before it runs.
 */
#include "engine/core/Component.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/LoopProtocol.h"
#include "engine/core/Node.h"

namespace engine {

Component::~Component()
{
    for (auto& r : m_routines) {
        r->owner = nullptr;
        if (!r->ended())
            r->stopped = true;
        r->destroy_frame();
    }
}

FrameLoop* Component::loop() const { return m_node ? m_node->loop() : nullptr; }

bool Component::active() const { return m_node && m_node->active() && m_enabled && m_created && !m_destroyed; }

void Component::set_enabled(bool on)
{
    if (m_enabled == on)
        return;
    // Written before the calls below, because FrameLoop::activate skips a component whose active()
    // is still false.
    m_enabled = on;
    if (!m_node || !m_node->loop() || !m_created || m_destroyed)
        return;
    std::vector<Component*> list { this };
    if (on && m_node->active() && !m_enabled_state)
        detail::LoopProtocol::activate(*m_node->loop(), list);
    else if (!on && m_enabled_state)
        detail::LoopProtocol::deactivate(*m_node->loop(), list);
}

RoutineHandle Component::start_frame(detail::RoutineFrame frame, std::string_view name)
{
    FrameLoop* l = loop();
    if (!l) {
        auto record = std::make_shared<detail::RoutineRecord>();
        record->handle = frame;
        record->stopped = true;
        record->destroy_frame();
        return RoutineHandle(record);
    }
    return detail::LoopProtocol::start_routine(*l, *this, frame, name);
}

void Component::stop_routines()
{
    // A copy, because stopping a routine erases its record from m_routines while this loop runs.
    auto routines = m_routines;
    for (auto& r : routines)
        if (r->loop)
            detail::LoopProtocol::stop_record(*r->loop, *r);
}

std::size_t Component::routine_count() const
{
    std::size_t n = 0;
    for (auto& r : m_routines)
        if (!r->ended())
            ++n;
    return n;
}

// Reached only by components that do not override the step: they leave the step lists.
void Component::on_update()
{
    // The first call lands here and clears the flag, so the next rebuild of the step list leaves
    // this component out.
    m_has_update = false;
    if (auto* l = loop())
        detail::LoopProtocol::mark_steps_dirty(*l);
}

void Component::on_fixed_update()
{
    m_has_fixed_update = false;
    if (auto* l = loop())
        detail::LoopProtocol::mark_steps_dirty(*l);
}

Input& Component::input() const { return loop()->input(); }

void Component::mark_changed() const
{
    if (m_node && m_node->active())
        m_node->changed();
}
double Component::delta_time() const { return loop() ? loop()->delta_time() : 0.0; }

}
