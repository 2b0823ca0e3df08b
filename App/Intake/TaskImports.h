#pragma once
// Partial downloads brought back as tasks: ".kavo" packages opened or dropped (files opened together arrive one
// call each and are opened once, a moment after the last), the older version's store, and tasks made from stored
// attributes.
//
// Main thread only.

#include "Model/Records/RVUrl.h"
#include "Platform/Debouncer.h"
#include "Platform/Value.h"

#include <filesystem>
#include <string>
#include <vector>

struct IntakeParts;

class TaskImports {
public:
    // `tasks` must outlive the imports.
    explicit TaskImports(const IntakeParts& parts);
    TaskImports(const TaskImports&) = delete;
    TaskImports& operator=(const TaskImports&) = delete;

    void openFiles(const std::vector<std::string>& paths);
    void openKavoFiles();
    void openKavoFileWithPath(const std::string& path);
    RVUrl::Ptr openKavoFile(const std::filesystem::path& path);
    void importTasks();
    void createTaskWithDict(const Platform::Dictionary& attributes);

private:
    const IntakeParts& _parts;
    Platform::Debouncer _openFilesDebouncer;
    std::vector<std::string> _openFilesArray;
};
