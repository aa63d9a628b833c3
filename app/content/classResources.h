// One entry of a category or a list: it refers to a card or to a list by number, -1 meaning none.
#pragma once

#include <memory>
#include <vector>

namespace guida {

struct classResources;

// Lists of entries are shared by reference: the list screen's stack holds the very lists that
// were shown, and membership is by identity.
using ResourceList = std::shared_ptr<std::vector<classResources>>;

inline ResourceList make_resource_list() { return std::make_shared<std::vector<classResources>>(); }

struct classResources {
    int id_classScheda { 0 };
    int id_classVoci { 0 };
    // When present, opened instead of the entries of the list id_classVoci. The content
    // pipeline never sets it.
    ResourceList m_resources;
};

}
