/*
 * Turns the handler's callbacks into gmock methods, so a test decides with ON_CALL or EXPECT_CALL
 * what a callback does and which calls must arrive. With neither set, a void callback does nothing
 * and a bool one returns false. Because the methods are marked override, a signature that no
 * longer matches the base class stops the build. WorkerBench holds the mock in a NiceMock, which
 * silences warnings about calls without expectations, and records log messages through a default
 * action.
 */
#pragma once
// A gmock stand-in for the engine's event handler, for tests that check what the engine reports.
#include <gmock/gmock.h>

#include "RavlinCore/EventHandler.h"

namespace TestSupport {

class MockEventHandler : public EventsHandling::AbstractHandlerFactory {
 public:
  MOCK_METHOD(void, OnJobAdded, (uint32_t job, int32_t state), (override));
  MOCK_METHOD(void, OnJobDeleted, (uint32_t job, bool status), (override));
  MOCK_METHOD(void, OnJobStopped, (uint32_t job, bool status), (override));
  MOCK_METHOD(void, OnJobNoChange, (uint32_t job), (override));
  MOCK_METHOD(void, OnJobNeedResume, (uint32_t job, bool status), (override));
  MOCK_METHOD(void, OnJobResumed, (uint32_t job, bool status), (override));
  MOCK_METHOD(void, OnJobCompleted, (uint32_t job, const EventsHandling::JobCompletionInfo& info), (override));
  MOCK_METHOD(void, OnThreadSuccess, (uint32_t job, int32_t worker, bool succeeded), (override));
  // Rest comes before loaded and both are int64_t, so matchers written in the wrong order still
  // compile. The two vectors arrive by reference; an action that keeps them should copy.
  MOCK_METHOD(void, OnUpdateJobProgress,
              (uint32_t job, int64_t rest, int64_t loaded,
               const std::vector<EventsHandling::ThreadProgressEntry>& progress,
               const std::vector<DownloadNode>& map, int64_t speed),
              (override));
  MOCK_METHOD(void, OnRemoteDateKnown, (uint32_t job, const struct tm& date), (override));
  MOCK_METHOD(void, OnDownloadupStateUpdated, (uint32_t job, bool state), (override));
  MOCK_METHOD(void, OnStateContentTypeUpdated, (uint32_t job, std::string_view contentType), (override));
  MOCK_METHOD(void, OnProtocolSizeKnew, (uint32_t job, int64_t size), (override));
  // The text is a view that owns nothing, so an action that stores it must make a string of it, as
  // WorkerBench does.
  MOCK_METHOD(void, OnProtocolLogMsg,
              (uint32_t job, int32_t worker, int32_t code, std::string_view text, int32_t response),
              (override));
  MOCK_METHOD(void, OnSpawnThreadFail, (uint32_t job, int32_t threadtype, int32_t internalerr), (override));
  MOCK_METHOD(void, OnStartParentThread, (uint32_t job), (override));
  MOCK_METHOD(void, OnStartResumedThread, (uint32_t job), (override));
  MOCK_METHOD(void, OnStartChildThread, (uint32_t job, int32_t worker), (override));
  MOCK_METHOD(void, OnSvcManagerException, (std::string_view text, int32_t code), (override));
  MOCK_METHOD(void, OnThreadCriticalError, (uint32_t job, int32_t worker, int32_t status, int32_t errcode),
              (override));
  MOCK_METHOD(void, OnThreadResumableError, (uint32_t job, int32_t worker, int32_t status), (override));
  MOCK_METHOD(void, OnUpdateFtpFolderList,
              (uint32_t job, const std::vector<EventsHandling::FtpFolderEntry>& entries), (override));
  MOCK_METHOD(void, OnGetRedirectUrl, (uint32_t job, std::string_view url, bool notify), (override));
  MOCK_METHOD(void, OnContentDsposition,
              (uint32_t job, int32_t dispositionType, int32_t paramType, std::string_view param), (override));
  // Without an action the result is false and both strings stay as the caller passed them. An
  // action that supplies credentials has to write through the two references as well as return a
  // value.
  MOCK_METHOD(bool, RequestCredentials, (uint32_t job, std::string& user, std::string& password), (override));
  MOCK_METHOD(void, OnTerminationComplite, (), (override));
  MOCK_METHOD(bool, IsThreadCreationLimited, (uint32_t job, int32_t workerCount), (override));
  MOCK_METHOD(void, OnThreadCreateLimitatio, (uint32_t job), (override));
};

}  // namespace TestSupport
