// A template is a function that builds a fresh subtree (with its components) on demand.
// Cloning calls it and attaches the result under the container, so what a clone shows before it
// is filled is what the template made.
#pragma once

#include "engine/core/Node.h"

#include <functional>
#include <memory>

namespace engine {

using Template = std::function<std::unique_ptr<Node>()>;

inline Node* clone(const Template& t, Node& container)
{
    if (!t)
        return nullptr;
    return &container.add_child(t());
}

}
