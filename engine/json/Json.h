// The JSON reader in one include: JsonDocument owns a parsed tree, JsonNode reads it.
#pragma once

#include "engine/json/JsonDocument.h"
#include "engine/json/JsonNode.h"
