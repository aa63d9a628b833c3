// Behaviour placed on a node. The frame loop calls the steps below; a component that does not
// override the per-frame or fixed step is not visited for it. Routines started on a component
// belong to it and stop when its node becomes inactive or is removed.
#pragma once

#include "engine/core/Routine.h"

#include <cstdint>
#include <string_view>

namespace engine {

class Node;
class FrameLoop;
class Input;

class Component {
public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Node& node() const { return *m_node; }
    FrameLoop* loop() const;

    // The component's own switch; steps run only while it is on and the node is active.
    bool enabled() const { return m_enabled; }
    void set_enabled(bool);
    bool active() const;
    bool destroyed() const { return m_destroyed; }

    // Makes this component the owner of the routine and runs it at once up to its first wait.
    // On an owner that is not active it does not run: it counts as ended at once and one
    // error line is logged.
    RoutineHandle start(Routine<> routine, std::string_view name = {}) { return start_frame(routine.release(), name); }
    template <class T>
    ResultHandle<T> start(Routine<T> routine, std::string_view name = {})
    {
        return ResultHandle<T>(start_frame(routine.release(), name));
    }
    void stop_routines();
    std::size_t routine_count() const;

    // Bits a family of components sets in its constructor so that passes over the tree can
    // find its members without a dynamic_cast per component (the UI's layout pass).
    std::uint32_t traits() const { return m_traits; }

protected:
    virtual void on_create() { }
    virtual void on_enable() { }
    virtual void on_disable() { }
    virtual void on_start() { }
    virtual void on_update();
    virtual void on_fixed_update();
    virtual void on_destroy() { }

    Input& input() const;
    double delta_time() const;
    // Something this component draws changed (FrameLoop::mark_changed).
    void mark_changed() const;
    void add_traits(std::uint32_t bits) { m_traits |= bits; }

private:
    friend class Node;
    friend class FrameLoop;

    Node* m_node { nullptr };
    bool m_enabled { true };
    bool m_created { false };
    bool m_enabled_state { false }; // on_enable ran without a matching on_disable
    bool m_started { false };
    bool m_destroyed { false };
    bool m_has_update { true };
    bool m_has_fixed_update { true };
    std::uint32_t m_traits { 0 };
    std::vector<std::shared_ptr<detail::RoutineRecord>> m_routines;

    RoutineHandle start_frame(detail::RoutineFrame frame, std::string_view name);
};

}
