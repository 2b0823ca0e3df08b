#pragma once
// Addresses and files dragged over a window go to the controller, which takes them (as a copy) or refuses them.
// Main thread only.

#include <QtCore/QMimeData>

#include <functional>

class QEvent;

namespace UrlDrops {

using Decision = std::function<bool(const QMimeData&)>;

// A drag entering asks `entering`, a drop asks `dropping`, and the drag is answered; false for any other event.
bool handle(QEvent* event, const Decision& entering, const Decision& dropping);

} // namespace UrlDrops
