// Which queued HTTP transfer gets the next free connection to its host: High first, then
// Normal, then Background; equal priorities in the order they were started.
#pragma once

namespace engine {

enum class HttpPriority { High, Normal, Background };

}
