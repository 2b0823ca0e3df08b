// What the new-download dialog posts and remembers: the add and edit dictionaries key by key, the saved
// defaults applied and stored, and the window heights.
#include "UI/Intake/NewTaskHandOff.h"
#include "App/Intake/NewTaskDefaults.h"
#include "Platform/UserDefaults.h"
#include "UI/Intake/NewTaskDefaultsForm.h"
#include "UI/Intake/NewTaskHeights.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using Platform::Array;
using Platform::Dictionary;
using Platform::Value;
using TestSupport::TempDir;

// Gives the keys in the dictionary's own order, which the expected lists follow: capitals sort
// before small letters, so "FileNameChanged" and "URL" lead. Comparing the full list catches a key
// too many as well as one missing.
std::vector<std::string> keysOf(const Dictionary& params)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : params)
        keys.push_back(key);
    return keys;
}

// Stands in for the stored credentials: a cookie and a login.
void storedCredentials(Dictionary& params)
{
    // A cookie that is already there is extended, not replaced: "a=1" becomes "a=1;b=2", while a
    // dictionary without one gets just "b=2". This shows whether the request's cookie was in place
    // before the credentials were added.
    const std::string before = Platform::lookup(params, "cookie").toString();
    params.insert_or_assign("cookie", before.empty() ? "b=2" : before + ";b=2");
    params.insert_or_assign("uidCookie", "c1");
    params.insert_or_assign("userName", "ann");
    params.insert_or_assign("userPassword", "secret");
    params.insert_or_assign("enableAuth", true);
}

// The common starting point: one address, no folder chosen, no uid and no credentials. The folder
// therefore comes from the tag and the tags from the default name until a test changes the state.
NewTaskHandOff::State oneUrl()
{
    NewTaskHandOff::State state;
    state.url = "http://example.com/a.zip";
    state.comment = "note";
    state.threadsCount = 4;
    state.startType = 0;
    state.defaultTagName = "Downloads";
    state.tagFolder = "/home/u/Downloads";
    state.referrer = "";
    return state;
}

TEST(NewTaskHandOff, TheAddDictionaryCarriesCredentialsOnlyWithTheBoxOnAndADictionary)
{
    struct Case {
        const char* name;
        bool boxOn;
        bool hasCredentials;
        bool sendsThem;
    };
    const Case cases[] = {
        {"box on, credentials", true, true, true},
        {"box off, credentials", false, true, false},
        {"box on, no dictionary", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewTaskHandOff::State state = oneUrl();
        state.authChecked = c.boxOn;
        // Without a dictionary the function stays empty. The ticked box alone then sends nothing:
        // useAuthorization goes out false and the cookie remains the request's "a=1".
        if (c.hasCredentials)
            state.credentialKeys = storedCredentials;
        // The request brings a sender of its own, so the "new" expected below proves that it is
        // overwritten, while active_app and the cookie are carried through.
        state.request = {{"cookie", "a=1"}, {"active_app", "firefox"}, {"sender", "Extension"}};
        const Dictionary params = NewTaskHandOff::addParams(state);
        std::vector<std::string> expected = {
            "FileNameChanged", "active_app", "comment", "cookie",       "folder", "isOk", "referrer",
            "sender",          "startType",  "tags",    "threadsCount", "type",   "url",  "useAuthorization"};
        if (c.sendsThem)
            expected = {"FileNameChanged",
                        "active_app",
                        "comment",
                        "cookie",
                        "enableAuth",
                        "folder",
                        "isOk",
                        "referrer",
                        "sender",
                        "startType",
                        "tags",
                        "threadsCount",
                        "type",
                        "uidCookie",
                        "url",
                        "useAuthorization",
                        "userName",
                        "userPassword"};
        EXPECT_EQ(keysOf(params), expected);
        EXPECT_EQ(params.at("useAuthorization"), Value(c.sendsThem));
        EXPECT_EQ(params.at("cookie"), Value(c.sendsThem ? "a=1;b=2" : "a=1"));
        // A single URL confirmed in the dialog is the user's: never the opening request's sender.
        EXPECT_EQ(params.at("sender"), Value("new"));
        EXPECT_EQ(params.at("url"), Value("http://example.com/a.zip"));
        EXPECT_EQ(params.at("tags"), Value(Array{"Downloads"}));
        EXPECT_EQ(params.at("folder"), Value("/home/u/Downloads"));
        EXPECT_EQ(params.at("threadsCount"), Value(4));
        EXPECT_EQ(params.at("startType"), Value(0));
    }
}

TEST(NewTaskHandOff, AListGoesOutAsUrlsFromTheExtensionWithTheChosenFolderAndAutoTags)
{
    NewTaskHandOff::State state = oneUrl();
    state.url.clear();
    // With the single address emptied, the list goes out under "urls" and the "url" key is left
    // out altogether instead of being sent empty.
    state.listUrl = {"http://a/1", "http://b/2"};
    state.chosenFolder = "/data/in";
    state.autoTags = {"Music", "Video"};
    state.newName = "x.zip";
    state.fileNameChanged = true;
    const Dictionary params = NewTaskHandOff::addParams(state);
    EXPECT_FALSE(params.contains("url"));
    EXPECT_EQ(params.at("urls"), Value(Array{"http://a/1", "http://b/2"}));
    EXPECT_EQ(params.at("sender"), Value("Extension"));
    EXPECT_EQ(params.at("folder"), Value("/data/in"));
    // Sent only when the user picked a folder. A folder that merely follows from the tag goes out
    // without this key, as the one-address test's key list shows.
    EXPECT_EQ(params.at("ChangedTargetFolder"), Value(true));
    EXPECT_EQ(params.at("tags"), Value(Array{"Music", "Video"}));
    EXPECT_EQ(params.at("newName"), Value("x.zip"));
    EXPECT_EQ(params.at("FileNameChanged"), Value(true));
    // The state holds no opening request here, so the keys copied from one are missing and not
    // empty.
    EXPECT_FALSE(params.contains("cookie"));
    EXPECT_FALSE(params.contains("active_app"));

    // Typed tags win over auto tags; a tag without a folder sends none.
    state.tokens = {"Mine"};
    // Both sources of a folder are taken away, the chosen one and the tag's. With only the first
    // gone, the tag's folder would still be sent.
    state.chosenFolder.reset();
    state.tagFolder.clear();
    const Dictionary typed = NewTaskHandOff::addParams(state);
    EXPECT_EQ(typed.at("tags"), Value(Array{"Mine"}));
    EXPECT_FALSE(typed.contains("folder"));
    EXPECT_FALSE(typed.contains("ChangedTargetFolder"));
}

TEST(NewTaskHandOff, TheEditDictionaryNamesTheTaskAndSendsCredentialsOnlyWithTheBoxOn)
{
    NewTaskHandOff::State state = oneUrl();
    state.uid = Value(uint64_t(17));
    state.taskFolder = "/home/u/Old";
    state.autoTags = {"Music"};
    state.authChecked = false;
    // This callback also sets useAuthorization to true, so the false expected with the box off
    // shows that the box decides and not what the credentials bring.
    state.credentialKeys = [](Dictionary& params) {
        storedCredentials(params);
        params.insert_or_assign("useAuthorization", true);
    };
    const Dictionary off = NewTaskHandOff::editParams(state);
    // The key list differs from the one for adding: the address goes under "URL" in capitals,
    // "uid" names the task, and an empty referrer is dropped, whereas adding sends it even when
    // empty.
    EXPECT_EQ(keysOf(off), (std::vector<std::string>{"URL", "comment", "folder", "isOk", "startType", "tags",
                                                     "threadsCount", "type", "uid", "useAuthorization"}));
    EXPECT_EQ(off.at("uid"), Value(uint64_t(17)));
    EXPECT_EQ(off.at("useAuthorization"), Value(false));
    // The task's present folder wins over the tag's "/home/u/Downloads". Once taskFolder is
    // emptied further down, the tag's folder takes its place.
    EXPECT_EQ(off.at("folder"), Value("/home/u/Old"));
    // Auto tags never replace an edited task's tags: the default tag does.
    EXPECT_EQ(off.at("tags"), Value(Array{"Downloads"}));

    state.authChecked = true;
    state.referrer = "http://ref/";
    state.taskFolder.clear();
    const Dictionary on = NewTaskHandOff::editParams(state);
    EXPECT_EQ(on.at("useAuthorization"), Value(true));
    EXPECT_EQ(on.at("userName"), Value("ann"));
    EXPECT_EQ(on.at("cookie"), Value("b=2"));
    EXPECT_EQ(on.at("referrer"), Value("http://ref/"));
    EXPECT_EQ(on.at("folder"), Value("/home/u/Downloads"));

    // Without a uid there is no task to name, so the result is an empty dictionary and not one
    // with the uid left out.
    state.uid = Value();
    EXPECT_TRUE(NewTaskHandOff::editParams(state).empty());
}

// Records what the form does to its controls as one line of text per call, so a test can compare
// values and order together. The callbacks hold a pointer to this object, which has to outlive the
// controls it gives out.
struct Applied {
    std::vector<std::string> calls;
    NewTaskDefaultsForm::Controls controls()
    {
        // The callbacks are matched by position: tags, threads, credentials, start type, folder.
        // Threads and start type both take an int, so swapping those two would still compile and
        // only show in the recorded text.
        return {
            [this](const std::vector<std::string>& names) {
                std::string joined;
                for (const std::string& name : names)
                    joined += name + ",";
                calls.push_back("tags " + joined);
            },
            [this](int index) { calls.push_back("threads " + std::to_string(index)); },
            [this](const Dictionary& saved) { calls.push_back("credentials " + saved.at("cookie").toString()); },
            [this](int index) { calls.push_back("start " + std::to_string(index)); },
            [this](const std::string& path) { calls.push_back("folder " + path); },
        };
    }
};

TEST(NewTaskDefaultsForm, SavedValuesAreAppliedInOrderAndAWrongTypeDropsTheWholeEntry)
{
    struct Case {
        const char* name;
        Dictionary saved;
        bool applied;
        std::vector<std::string> calls;
    };
    // A saved count becomes an index one lower, so 4 gives "threads 3"; a count of 0 or none gives
    // index 1, as does a missing start type. Values are checked as they are reached: with a text
    // as start type, the tags and threads have already been applied when the rest is dropped, and
    // "folder a number" gets as far as the start type.
    const Case cases[] = {
        {"all",
         {{"Tags", Array{"A", "B"}},
          {"ThreadsCount", 4},
          {"UseAutorization", true},
          {"cookie", "c1"},
          {"StartType", 2},
          {"Folder", "/d"}},
         true,
         {"tags A,B,", "threads 3", "credentials c1", "start 2", "folder /d"}},
        {"nothing saved", {}, true, {"threads 1", "start 1", "folder "}},
        {"no connections", {{"ThreadsCount", 0}}, true, {"threads 1", "start 1", "folder "}},
        {"credentials need the box key", {{"cookie", "c1"}}, true, {"threads 1", "start 1", "folder "}},
        {"tags not a list", {{"Tags", "A"}, {"StartType", 2}}, false, {}},
        {"a tag not a text", {{"Tags", Array{"A", 3}}}, false, {}},
        {"start type a text", {{"Tags", Array{"A"}}, {"StartType", "now"}}, false, {"tags A,", "threads 1"}},
        {"folder a number", {{"ThreadsCount", 3}, {"Folder", 5}}, false, {"threads 2", "start 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("newtask-defaults");
        Platform::UserDefaults defaults(dir.pathOf("defaults.plist"));
        defaults.setObject(c.saved, NewTaskDefaults::defaultsKey);
        // Writes the entry to the file first, so that finding it gone on the second reading means
        // apply() removed it there too.
        defaults.synchronize();
        Applied applied;
        EXPECT_EQ(NewTaskDefaultsForm::apply(defaults, applied.controls()), c.applied);
        EXPECT_EQ(applied.calls, c.calls);
        // An entry that could not be applied is removed whole, and a good one stays. The "nothing
        // saved" case stores an empty dictionary, which is still an entry and so is not absent
        // afterwards.
        EXPECT_EQ(defaults.objectForKey(NewTaskDefaults::defaultsKey).isAbsent(), !c.applied);
        // What is removed stays removed on disk.
        Platform::UserDefaults reread(dir.pathOf("defaults.plist"));
        EXPECT_EQ(reread.objectForKey(NewTaskDefaults::defaultsKey).isAbsent(), !c.applied);
    }
}

TEST(NewTaskDefaultsForm, StoredDefaultsCarryCredentialsOnlyWithTheBoxOnAndReadBackAsParameters)
{
    TempDir dir("newtask-defaults");
    Platform::UserDefaults defaults(dir.pathOf("defaults.plist"));
    NewTaskDefaultsForm::Values values;
    values.tags = {"Music"};
    values.threadsCount = 3;
    values.startType = 0;
    values.folder = "/data/music";
    // The callback is set from the start while the box is still off, so the missing cookie in the
    // first stored entry is due to the box and not to a lack of credentials.
    values.credentialKeys = [](Dictionary& saved) { saved.insert_or_assign("cookie", "c1"); };
    NewTaskDefaultsForm::store(defaults, values);
    Dictionary saved = defaults.dictionaryForKey(NewTaskDefaults::defaultsKey);
    EXPECT_FALSE(saved.contains("cookie"));
    EXPECT_EQ(saved.at("UseAutorization"), Value(false));

    values.authChecked = true;
    NewTaskDefaultsForm::store(defaults, values);
    // Reads the file through a second object without a synchronize() here, so store() itself has
    // to have written it.
    Platform::UserDefaults reread(dir.pathOf("defaults.plist"));
    saved = reread.dictionaryForKey(NewTaskDefaults::defaultsKey);
    EXPECT_EQ(saved.at("cookie"), Value("c1"));
    // The saved names turn into the names a request uses: "Tags" into "tags", "Folder" into
    // "savePath". The thread count comes back as the number 3, not as the list index that apply()
    // passes to its control.
    const Dictionary params = NewTaskDefaults::defaultParams(reread);
    EXPECT_EQ(params.at("tags"), Value(Array{"Music"}));
    EXPECT_EQ(params.at("threadsCount"), Value(3));
    EXPECT_EQ(params.at("startType"), Value(0));
    EXPECT_EQ(params.at("savePath"), Value("/data/music"));

    // No tags typed: no "Tags"; the automatic folder is an empty text, which sets no save path.
    values.tags.clear();
    values.folder.clear();
    // Storing again replaces the entry instead of merging into it: "Tags" from the previous store
    // has to be gone, not left at its old value.
    NewTaskDefaultsForm::store(defaults, values);
    saved = defaults.dictionaryForKey(NewTaskDefaults::defaultsKey);
    EXPECT_FALSE(saved.contains("Tags"));
    EXPECT_EQ(saved.at("Folder"), Value(""));
    EXPECT_FALSE(NewTaskDefaults::defaultParams(defaults).contains("savePath"));
}

TEST(NewTaskHeights, TheCredentialTableAddsItsHeightOnlyAcrossTheThreshold)
{
    struct Case {
        const char* name;
        int height;
        bool boxOn;
        // Has no value where the URL layout asks for no new height, as with windows of 385 and
        // 340.
        std::optional<int> urlLayout;
        int box;
    };
    // The table accounts for 85: ticking the box takes 395 to 480 and 340 to 425, and unticking
    // takes 480 back to 395. A window already on the right side keeps its height, so 401 with the
    // box on stays 401 and 395 with it off stays 395; otherwise repeated calls would add or take
    // off the 85 again. The URL layout has heights of its own, 385 without the table and 470 with
    // it.
    const Case cases[] = {
        {"loaded, box off", 395, false, 385, 395},
        {"loaded, box on", 395, true, 470, 480},
        {"edit with table, box off", 480, false, 385, 395},
        {"edit with table, box on", 480, true, 470, 480},
        {"url layout, box off", 385, false, std::nullopt, 385},
        {"url layout, box on", 385, true, std::nullopt, 470},
        {"small", 340, true, std::nullopt, 425},
        {"just above the threshold, box on", 401, true, 470, 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NewTaskHeights::forUrlLayout(c.height, c.boxOn), c.urlLayout);
        EXPECT_EQ(NewTaskHeights::forBox(c.height, c.boxOn), c.box);
    }
    // The edit heights are the same pair that forBox() moves between, 395 + 85 = 480, so toggling
    // the box on an edited task leads from one to the other.
    EXPECT_EQ(NewTaskHeights::forEdit(true), 480);
    EXPECT_EQ(NewTaskHeights::forEdit(false), 395);
}

} // namespace
