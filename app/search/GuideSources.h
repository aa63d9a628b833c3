// What the search covers: the cards and lists that a visitor can reach from the home
// categories, in the order of the structure walk (a list, then its cards). Lists dropped by
// the walk and the cards they built are not referred to, so they are not reached. It is the
// guide's walk with its Records rule.
#pragma once

#include "app/content/classResources.h"
#include "app/content/classScheda.h"
#include "app/content/classVoci.h"
#include "app/search/SearchIndex.h"

#include <vector>

namespace guida::search {

// `categories` in the order of the home's buttons. The sources point into the records, which
// must outlive the index build. A record reached twice is listed once.
std::vector<Source> guide_sources(const std::vector<ResourceList>& categories, const std::vector<SchedaPtr>& schede,
    const std::vector<VociPtr>& liste);

}
