/*
 * Checks tag and cookie records against a real store. Attributes are set on an inserted record,
 * the store is reopened and the record is fetched again, which separates what is saved from what
 * lives only in memory. Other tests stay within one session and cover unreadable filter rules, the
 * list of invalid tasks, the link between tags and tasks, the count of shown tasks and the host
 * taken from a cookie's server text. The fixture opens the store before each test, so insert() can
 * be used at once.
 */
#include "Model/Records/KavoCookie.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVUrl.h"
#include "RecordsFixture.h"
#include "ValuePrinter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

using Platform::Dictionary;
using Platform::Value;

namespace {

using namespace std::chrono;

class TagCookieRecordTest : public RecordsTest::RecordsFixture {
protected:
    void SetUp() override { openStore(); }
};

TEST_F(TagCookieRecordTest, TagAttributesSurviveSaveAndReopen)
{
    // Nested on purpose: a dictionary holding an array of dictionaries has to survive being turned
    // into bytes and back.
    const Dictionary rule = {
        {"name", "Movie"},
        {"predicate", Dictionary{{"firstItem", "All"},
                                 {"predicateItems", Platform::Array{Dictionary{{"compare_object", "extensions"},
                                                                               {"compareType", "is"},
                                                                               {"value", "video"}}}}}},
    };
    {
        // The inner scope drops this pointer before reopen(), so the checks below work on a record
        // fetched from the store.
        RVTag::Ptr tag = insert<RVTag>();
        tag->setName("Movies");
        tag->setPath("~/Movies");
        tag->setBookmark(Platform::Data{0, 1, 2, 255});
        tag->setAutoFilter(rule);
        tag->setIsOther(false);
        tag->setITunes(true);
        tag->setOrder(3);
        tag->setPosition(1.5);
        // The largest unsigned value does not fit a signed 32-bit number, so a narrower path
        // through the store would show here.
        tag->setRatingValue(std::numeric_limits<uint32_t>::max());
        // This mark and the two after it are set so that their absence after reopening proves they
        // are not saved.
        tag->setIsNew(true);
        tag->setIsFolderInvalid(true);
        tag->setInvalidTaskUID(9);
    }
    reopen();
    const auto tags = all<RVTag>();
    ASSERT_EQ(tags.size(), 1u);
    const RVTag::Ptr& tag = tags.front();
    EXPECT_EQ(tag->name(), "Movies");
    EXPECT_EQ(tag->path(), "~/Movies");
    EXPECT_EQ(tag->iconPath(), std::nullopt);
    EXPECT_EQ(tag->bookmark(), (Platform::Data{0, 1, 2, 255}));
    // With value_or a lost rule compares as an empty dictionary and fails the check; it does not
    // throw.
    EXPECT_EQ(Value(tag->autoFilter().value_or(Dictionary{})), Value(rule));
    EXPECT_EQ(tag->isOther(), Value(false));
    // Never set, so it reads back as an empty value, while isOther above keeps the false it was
    // given.
    EXPECT_EQ(tag->isChecked(), Value());
    EXPECT_EQ(tag->iTunes(), Value(true));
    EXPECT_EQ(tag->order(), Value(3));
    EXPECT_EQ(tag->position(), Value(1.5));
    EXPECT_EQ(tag->ratingValue(), std::numeric_limits<uint32_t>::max());
    EXPECT_FALSE(tag->isNew()) << "transient state starts empty";
    EXPECT_FALSE(tag->isFolderInvalid());
    EXPECT_EQ(tag->invalidTasksCount(), 0u);
}

TEST_F(TagCookieRecordTest, RuleThatCannotBeReadBackIsNone)
{
    RVTag::Ptr tag = insert<RVTag>();
    EXPECT_FALSE(tag->autoFilter());
    // Bytes that do not parse must read as no rule. The array further down does parse, but its
    // root has the wrong type and gives the same answer.
    tag->setAutoFilterData(Platform::Data{'j', 'u', 'n', 'k'});
    EXPECT_FALSE(tag->autoFilter());
    const std::string array = "<plist version=\"1.0\"><array/></plist>";
    tag->setAutoFilterData(Platform::Data(array.begin(), array.end()));
    EXPECT_FALSE(tag->autoFilter()) << "a rule is a dictionary";
    tag->setAutoFilter(Dictionary{{"name", "x"}});
    EXPECT_TRUE(tag->autoFilter());
    // Clearing the rule also removes the stored bytes, not just the parsed form.
    tag->setAutoFilter(std::nullopt);
    EXPECT_FALSE(tag->autoFilterData());
}

TEST_F(TagCookieRecordTest, InvalidTaskListHoldsEachUidOnceLatestLast)
{
    RVTag::Ptr tag = insert<RVTag>();
    EXPECT_EQ(tag->invalidTasksCount(), 0u);
    // Removing a uid from an empty list must do nothing.
    tag->removeInvalidTaskUID(5);
    // The second 5 moves the uid to the end instead of adding it again: 5, then 5 7, then 7 5.
    for (uint32_t uid : {5u, 7u, 5u})
        tag->setInvalidTaskUID(uid);
    EXPECT_EQ(tag->invalidTaskUIDs(), (std::vector<uint32_t>{7, 5}));
    tag->removeInvalidTaskUID(7);
    EXPECT_EQ(tag->invalidTaskUIDs(), (std::vector<uint32_t>{5}));
    EXPECT_EQ(tag->invalidTasksCount(), 1u);
}

TEST_F(TagCookieRecordTest, TagSideOfTheRelation)
{
    RVTag::Ptr tag = insert<RVTag>();
    RVUrl::Ptr first = insert<RVUrl>();
    RVUrl::Ptr second = insert<RVUrl>();
    tag->addTasksObject(first);
    tag->addTasksObject(second);
    // Adding a task twice or adding null leaves the relation as it was, hence two tasks below. The
    // link is also visible from the task's side without a separate call.
    tag->addTasksObject(first);
    tag->addTasksObject(nullptr);
    ASSERT_EQ(tag->allTask().size(), 2u);
    EXPECT_EQ(tag->allTask()[0], first);
    EXPECT_EQ(first->allTags().size(), 1u);
    EXPECT_EQ(second->allTags().front(), tag);
}

// A task of the tag counts as shown unless it is marked deleted or hidden; tasks leave the count with the tag.
TEST_F(TagCookieRecordTest, ShownTaskCountLeavesOutTasksMarkedDeletedOrHidden)
{
    // Three tasks are linked in each row. The plain one counts, the removed one does not, so the
    // total is 2 if the marked task is shown and 1 if not.
    const struct {
        const char* name;
        Value deleted;
        Value hidden;
        bool shown;
    } cases[] = {
        {"neither mark set", Value(), Value(), true},
        {"both marks 0 or false", Value(int64_t(0)), Value(false), true},
        {"marked deleted with true", Value(true), Value(), false},
        {"marked hidden with 1", Value(), Value(int64_t(1)), false},
        {"marked deleted and hidden", Value(true), Value(true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RVTag::Ptr tag = insert<RVTag>();
        RVUrl::Ptr plain = insert<RVUrl>();
        RVUrl::Ptr marked = insert<RVUrl>();
        RVUrl::Ptr removed = insert<RVUrl>();
        for (const RVUrl::Ptr& task : {plain, marked, removed})
            tag->addTasksObject(task);
        // The marks are set after linking, so a count taken when the task was added would be out
        // of date.
        marked->setIsDeletedTask(c.deleted);
        marked->setIsHiddenTask(c.hidden);
        tag->removeRelatedObject("tasks", removed);
        EXPECT_EQ(tag->shownTaskCount(), c.shown ? 2 : 1);
    }
}

TEST_F(TagCookieRecordTest, CookieValueIsStoredEnciphered)
{
    const std::string value = "sid=42; token=abcdef";
    // Cut down to whole milliseconds, so a modification time taken later at that precision cannot
    // come out smaller.
    const auto before = time_point_cast<milliseconds>(system_clock::now());
    {
        KavoCookie::Ptr cookie = insert<KavoCookie>();
        cookie->setUid("6F1E-GUID");
        cookie->setSrvr("https://login.example.com/path");
        cookie->setCdat(before);
        cookie->setCookieValue(value);
        // The test never sets mdat, so the record itself must have stamped it; expdat has no such
        // default and stays empty.
        ASSERT_TRUE(cookie->mdat());
        EXPECT_GE(*cookie->mdat(), before);
        EXPECT_FALSE(cookie->expdat());
        const Platform::Data stored = cookie->cookie().value_or(Platform::Data{});
        // The plain text must not appear in the stored bytes. Missing bytes would also pass this
        // search; the value read after reopen() shows that the text is really in them.
        EXPECT_EQ(std::string(stored.begin(), stored.end()).find("token"), std::string::npos);
    }
    reopen();
    const auto cookies = all<KavoCookie>();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies.front()->cookieValue(), value);
    EXPECT_EQ(cookies.front()->uid(), "6F1E-GUID");
    EXPECT_EQ(cookies.front()->cdat(), before);

    // Bytes that cannot be deciphered give no value, the same answer as no bytes at all.
    cookies.front()->setCookie(Platform::Data{0xff, 0xfe, 0x00});
    EXPECT_FALSE(cookies.front()->cookieValue());
    cookies.front()->setCookie(std::nullopt);
    EXPECT_FALSE(cookies.front()->cookieValue());
}

TEST_F(TagCookieRecordTest, CookieHostComesFromTheServerText)
{
    struct Case {
        std::optional<std::string> srvr;
        std::string host;
    };
    // For a URL the scheme, user, port, path and query are dropped. Text that is not a URL is
    // answered whole, and a missing server gives an empty host.
    const Case cases[] = {
        {"example.com", "example.com"},
        {"https://login.example.com/a/b?c=1", "login.example.com"},
        {"http://user@h.example:8080/", "h.example"},
        {"not a url", "not a url"},
        {std::nullopt, ""},
    };
    KavoCookie::Ptr cookie = insert<KavoCookie>();
    for (const Case& c : cases) {
        cookie->setSrvr(c.srvr);
        EXPECT_EQ(cookie->host(), c.host) << c.srvr.value_or("(none)");
    }
}

} // namespace
