#pragma once
// The task store's data model ("Kavo3Data"): every entity and attribute in one place.

#include "Platform/ObjectStore/ObjectModel.h"

#include <memory>
#include <string_view>

namespace KavoModel {

inline constexpr std::string_view name = "Kavo3Data";
// "RVTorrent" is declared for the reserved task type 1 (the store check fetches it); nothing creates one.
inline constexpr std::string_view torrentEntityName = "RVTorrent";

// Built once; the record classes RVUrl, RVTag and KavoCookie come out of fetches and inserts.
std::shared_ptr<const Platform::ObjectModel> model();

} // namespace KavoModel
