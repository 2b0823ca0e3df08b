#pragma once
// A task store in a scratch folder, with its own cipher secret, for the record tests.

#include "Model/Records/KavoModel.h"
#include "Model/Records/RecordCipher.h"
#include "Platform/Cipher.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace RecordsTest {

class RecordsFixture : public ::testing::Test {
protected:
    RecordsFixture()
        : defaults(std::make_unique<Platform::UserDefaults>(dir.pathOf("defaults.plist"))),
          cipher(Platform::Cipher::open(dir.pathOf("cipher.key"), *defaults))
    {
        RecordCipher::setShared(cipher);
    }
    ~RecordsFixture() override { RecordCipher::setShared(nullptr); }

    std::string storePath() const { return dir.pathOf("Kavo3Data.storedata"); }

    // Any store open before is closed first: a store takes one opener at a time.
    void openStore()
    {
        context.reset();
        std::string error;
        context = Platform::ObjectContext::open(storePath(), KavoModel::model(), Platform::StoreOptions::standard(),
                                                &error);
        ASSERT_TRUE(context) << error;
    }

    // Saves, closes and opens the store again: what comes back is what the file holds.
    void reopen()
    {
        std::string error;
        ASSERT_TRUE(context->save(&error)) << error;
        context.reset();
        openStore();
    }

    template <class Record> std::shared_ptr<Record> insert()
    {
        return context->insertNewObject<Record>(Record::entityName);
    }

    template <class Record> std::vector<std::shared_ptr<Record>> all() const
    {
        return context->fetch<Record>(Record::entityName);
    }

    TestSupport::TempDir dir{"records"};
    std::unique_ptr<Platform::UserDefaults> defaults;
    std::shared_ptr<Platform::Cipher> cipher;
    std::unique_ptr<Platform::ObjectContext> context;
};

} // namespace RecordsTest
