#pragma once
// The task store's data model ("Kavo3Data"): every entity and attribute in one place.

#include "Platform/ObjectStore/ObjectModel.h"

#include <memory>
#include <string_view>

namespace Platform {
class ObjectContext;
}

namespace KavoModel {

inline constexpr std::string_view name = "Kavo3Data";
// "RVTorrent" is declared for the reserved task type 1 (the store check fetches it); nothing creates one.
inline constexpr std::string_view torrentEntityName = "RVTorrent";

// Built once; the record classes RVUrl, RVTag and KavoCookie come out of fetches and inserts.
std::shared_ptr<const Platform::ObjectModel> model();

// Saves the context's changes; the store writes them aside (see ObjectContext::save). False, with the store's
// reason on the console, when there is no context or an earlier save could not be written (the store keeps it and
// tries again).
bool saveContext(Platform::ObjectContext* context);
// The same, waiting until the changes are written: false, with the reason on the console, when they could not be.
bool saveContextAndWait(Platform::ObjectContext* context);

} // namespace KavoModel
