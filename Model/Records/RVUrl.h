#pragma once
// A URL download (entity "RVUrl", a sub-entity of RVTask; type 0): its URL and credentials, the URL split
// into what the engine requests, the segment map it resumes from, the cookie text and the package files.

#include "Model/Records/RVTask.h"
#include "RavlinCore/DownloadEntity.h"

#include <QtCore/QUrl>

#include <array>
#include <string_view>

class RVUrl : public RVTask {
public:
    using Ptr = std::shared_ptr<RVUrl>;
    static constexpr std::string_view entityName = "RVUrl";

    // ---- Stored attributes ----
    std::optional<std::string> url() const { return text("url"); }
    void setUrl(std::optional<std::string_view> url) { setText("url", url); }
    std::string urlValue() const { return url().value_or(""); }
    // The URL after the last redirect.
    std::optional<std::string> urlRedirect() const { return text("urlRedirect"); }
    void setUrlRedirect(std::optional<std::string_view> url) { setText("urlRedirect", url); }
    std::optional<std::string> referrer() const { return text("referrer"); }
    void setReferrer(std::optional<std::string_view> referrer) { setText("referrer", referrer); }
    std::optional<std::string> comment() const { return text("comment"); }
    void setComment(std::optional<std::string_view> comment) { setText("comment", comment); }
    std::optional<std::string> contentType() const { return text("contentType"); }
    void setContentType(std::optional<std::string_view> type) { setText("contentType", type); }
    // The file name the server gave, stored as SafeFileName makes it; none when nothing usable is left.
    std::optional<std::string> redirectFile() const { return text("redirectFile"); }
    void setRedirectFile(std::optional<std::string_view> name);
    // The user renamed the file: the server's name is not applied.
    Platform::Value isChangedRedirectFile() const { return value("isChangedRedirectFile"); }
    void setIsChangedRedirectFile(Platform::Value changed) { setValue("isChangedRedirectFile", std::move(changed)); }
    bool isChangeFileNameValue() const { return value("isChangedRedirectFile").toBool(); }
    void setIsChangeFileNameValue(bool changed) { setValue("isChangedRedirectFile", changed); }
    std::optional<std::string> userName() const { return text("userName"); }
    void setUserName(std::optional<std::string_view> name) { setText("userName", name); }
    // The plain password of a record from an older version; enciphered and cleared by getPassword.
    std::optional<std::string> userPassword() const { return text("userPassword"); }
    void setUserPassword(std::optional<std::string_view> password) { setText("userPassword", password); }
    // The password as RecordCipher enciphers it.
    std::optional<std::string> encPassword() const { return text("encPassword"); }
    void setEncPassword(std::optional<std::string_view> password) { setText("encPassword", password); }
    Platform::Value useAuthorization() const { return value("useAuthorization"); }
    void setUseAuthorization(Platform::Value use) { setValue("useAuthorization", std::move(use)); }
    bool useAuthorizationValue() const { return value("useAuthorization").toBool(); }
    void setUseAuthorizationValue(bool use) { setValue("useAuthorization", use); }
    // An FTP folder whose listing has arrived.
    Platform::Value isDir() const { return value("isDir"); }
    void setIsDir(Platform::Value isDir) { setValue("isDir", std::move(isDir)); }
    bool isDirValue() const { return value("isDir").toBool(); }
    void setIsDirValue(bool isDir) { setValue("isDir", isDir); }
    // One file of a folder download.
    Platform::Value isDirParent() const { return value("isDirParent"); }
    void setIsDirParent(Platform::Value isDirParent) { setValue("isDirParent", std::move(isDirParent)); }
    bool isDirParentValue() const { return value("isDirParent").toBool(); }
    void setIsDirParentValue(bool isDirParent) { setValue("isDirParent", isDirParent); }
    Platform::Value isSecureFtp() const { return value("isSecureFtp"); }
    void setIsSecureFtp(Platform::Value secure) { setValue("isSecureFtp", std::move(secure)); }
    bool isSecureFtpValue() const { return value("isSecureFtp").toBool(); }
    void setIsSecureFtpValue(bool secure) { setValue("isSecureFtp", secure); }
    Platform::Value serverPort() const { return value("serverPort"); }
    void setServerPort(Platform::Value port) { setValue("serverPort", std::move(port)); }
    // Connections the engine may use for this task.
    Platform::Value threadsCount() const { return value("threadsCount"); }
    void setThreadsCount(Platform::Value count) { setValue("threadsCount", std::move(count)); }
    uint8_t threadsCountValue() const { return uint8_t(value("threadsCount").toUInt64()); }
    void setThreadsCountValue(uint8_t count) { setValue("threadsCount", count); }
    Platform::Value silentConvert() const { return value("silentConvert"); }
    void setSilentConvert(Platform::Value convert) { setValue("silentConvert", std::move(convert)); }
    // The uid of the stored web-login cookie (KavoCookie) sent with this task.
    std::optional<std::string> uidCookie() const { return text("uidCookie"); }
    void setUidCookie(std::optional<std::string_view> uid) { setText("uidCookie", uid); }
    // The text of the error that failed the task: the log lives for one run only, the row's error line
    // must outlive it.
    std::optional<std::string> errorLine() const { return text("errorLine"); }
    void setErrorLine(std::optional<std::string_view> line) { setText("errorLine", line); }
    // Logs an error and keeps its text as the error line.
    void addErrorLogItem(KavoLogItem item)
    {
        setErrorLine(item.message());
        addLogItem(std::move(item));
    }

    // ---- URL parts ----
    // "http", "https", "ftp": a scheme's type is its index + 1.
    static const std::array<std::string_view, 3>& supportedSchemes();
    // Fills scheme, server, port, object and the credentials the URL carries. A password is enciphered
    // into encPassword and taken out of the stored url. An invalid URL only empties object and scheme;
    // a scheme the engine does not speak keeps port and scheme type.
    void parseURL(const QUrl& url);
    // A fetch that found a clear password in the stored url cleans it in memory only, as changes made
    // while a record is read do not count. This turns that cleaning into changes the next save writes;
    // false when the fetch found nothing to clean.
    bool commitAddressCleaning();
    bool isMagnetLink() const { return false; }

    // ---- Password ----
    // Enciphers into encPassword; none or "" clears it. False, changing nothing, when the password cannot be
    // enciphered (logged).
    bool setPassword(std::optional<std::string_view> password);
    // The password in plain text; none when there is none or it cannot be deciphered. A plain password
    // of an older record is enciphered first.
    std::optional<std::string> getPassword();
    // The plain password goes only once it is enciphered.
    void encriptPassword();

    // ---- Transient URL state ----
    const std::string& object() const { return _object; }
    void setObject(std::string object) { _object = std::move(object); }
    const std::optional<std::string>& scheme() const { return _scheme; }
    void setScheme(std::optional<std::string> scheme) { _scheme = std::move(scheme); }
    const std::string& server() const { return _server; }
    void setServer(std::string server) { _server = std::move(server); }
    Platform::Value schemeType() const { return Platform::Value(_schemeType); }
    void setSchemeType(const Platform::Value& type) { _schemeType = uint8_t(type.toUInt64()); }
    uint8_t schemeTypeValue() const { return _schemeType; }
    void setSchemeTypeValue(uint8_t type) { _schemeType = type; }
    Platform::Value retryCount() const { return Platform::Value(_retryCount); }
    void setRetryCount(const Platform::Value& count) { _retryCount = int(count.toInt64()); }
    int retryCountValue() const { return _retryCount; }
    void setRetryCountValue(int count) { _retryCount = count; }
    Platform::Value currentThreadsCount() const { return Platform::Value(_currentThreadsCount); }
    void setCurrentThreadsCount(const Platform::Value& count) { _currentThreadsCount = uint8_t(count.toUInt64()); }
    uint8_t currentThreadsCountValue() const { return _currentThreadsCount; }
    void setCurrentThreadsCountValue(uint8_t count) { _currentThreadsCount = count; }
    bool isSuportResumeValue() const { return _isSupportResume; }
    void setIsSuportResumeValue(bool resumable) { _isSupportResume = resumable; }
    int64_t redirectCount() const { return _redirectCount; }
    void setRedirectCount(int64_t count) { _redirectCount = count; }

    // ---- Segment map (remaining byte ranges) ----
    const std::optional<std::vector<DownloadNode>>& downloadMap() const { return _downloadMap; }
    void setDownloadMap(std::optional<std::vector<DownloadNode>> map) { _downloadMap = std::move(map); }
    // Appends the map's ranges to the engine's list (which is not cleared first).
    void getDownloadMapValue(std::vector<DownloadNode>& ranges) const;
    void setDownloadMapValue(const std::vector<DownloadNode>& ranges) { _downloadMap = ranges; }
    // The package's "data.plist"; "" without a package.
    std::string mapPath() const;
    // Writes the map into the package and re-announces the state, which marks the record changed.
    void writeDownloadMap();
    void readDownloadMap();

    // ---- Cookies ----
    const std::optional<std::string>& cookies() const { return _cookies; }
    void setCookies(std::optional<std::string> cookies) { _cookies = std::move(cookies); }
    std::string cookiesPath() const;
    void writeCookies() const;
    void readCookies();

    // Writes the package's description, "download.plist": every attribute with a value but the credentials,
    // and the remote file's validator. Inside a StoreWriteGroup the write is put off to the group's end. A task whose
    // file is being placed, or a finished one whose package is gone, writes nothing.
    void saveInfoToFile() const;

    // ---- Remote file ----
    // Which version of the remote file the partial file's bytes are from (its ETag or Last-Modified, as the
    // engine reported it): the one set this run, else the one in the package's description; "" when unknown.
    std::string validator() const;
    // Written into the package by the next saveInfoToFile.
    void setValidator(std::string validator) { _validator = std::move(validator); }

    // ---- Texts ----
    std::string targetFileNameRepresentation() const;
    std::string targetFileNameRepresentationLowerCase() const;
    // The target path without the user's home folder; "" without a path.
    std::string targetFilePathRepresentation() const;
    std::string retryCountRepresentation() const;
    std::string CountThreadsRepresentation() const;
    std::string stateTextValueRepresentation() const;
    // What a preview shows: the title and the file (the finished file when it exists, else the package).
    std::string previewItemTitle() const { return targetFileNameRepresentation(); }
    std::string previewItemURL() const;
    void updateSpotliteComment() const {}

protected:
    void awakeFromFetch() override;

private:
    void writeInfo() const;

    std::string _object;
    std::optional<std::string> _scheme;
    std::string _server;
    uint8_t _schemeType = 0;
    int _retryCount = 0;
    uint8_t _currentThreadsCount = 0;
    bool _isSupportResume = false;
    int64_t _redirectCount = 0;
    std::optional<std::vector<DownloadNode>> _downloadMap;
    std::optional<std::string> _cookies;
    std::string _validator;
    bool _addressCleanedOnFetch = false;
};
