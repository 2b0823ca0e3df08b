// Makes the task store Kavo finds in a scratch home: kavo-seed-store [COUNT]. HOME and the XDG variables
// choose where (the store goes where Kavo looks for it). Every tenth task is stopped by the user, the rest
// finished: none runs when Kavo starts.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "Model/Records/KavoModel.h"
#include "Platform/Folders.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/ObjectStore/StoreFiles.h"
#include "TaskStoreSeed.h"

int main(int argc, char** argv) {
  try {
    const int count = argc > 1 ? std::stoi(argv[1]) : 10000;
    const std::filesystem::path folder = Platform::Folders::applicationFiles();
    std::filesystem::create_directories(folder);
    std::string error;
    auto context = Platform::ObjectContext::open(folder / Platform::StoreFiles::storeFileName, KavoModel::model(),
                                                 Platform::StoreOptions::standard(), &error);
    if (!context) {
      std::fprintf(stderr, "kavo-seed-store: %s\n", error.c_str());
      return 1;
    }
    TaskStoreSeed::fill(*context, Platform::Folders::downloads(), count, 8, 6);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kavo-seed-store: %s\n", error.what());
    return 1;
  }
}
