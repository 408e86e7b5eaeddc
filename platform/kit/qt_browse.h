// The browse list of a dialog on the screen (the pick-list's rows).
#pragma once

#include <QScrollBar>
#include <QTableWidget>

#include <memory>

#include "platform/kit/kit.h"

namespace kit::detail {

std::unique_ptr<Peer> makeBrowsePeer(Browse& b, QTableWidget* t, QScrollBar* bar);

}  // namespace kit::detail
