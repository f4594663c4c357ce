// The ad framework's pages in the states a player meets them, on the real start-up scene and
// the menu it hands over to: for the page screenshots and the page layout checks.
#pragma once

#include <vector>

#include "frontend/page_tour.h"

const std::vector<PageState>& AdPageStates();
