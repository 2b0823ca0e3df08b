#pragma once
// A new task store in a test's scratch folder, with the application's model and file name. Header only: the suites
// that include it link the model themselves.

#include "Model/Records/KavoModel.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace TestSupport {

// Null, with a failure that says why, when it cannot be made.
inline std::unique_ptr<Platform::ObjectContext> openTaskStore(const TempDir& dir)
{
    std::string error;
    auto store = Platform::ObjectContext::open(dir.pathOf("Kavo3Data.storedata"), KavoModel::model(),
                                               Platform::StoreOptions::standard(), &error);
    EXPECT_TRUE(store) << error;
    return store;
}

} // namespace TestSupport
