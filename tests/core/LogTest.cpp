/*
 * Checks the diagnostic log behind QNCommon::addLog: the form of its entries, what is blanked out,
 * how it survives deletion, moving and a killed process, and when it closes. Entries are put down
 * by a writer of their own, so tests read the file through writtenLog, which flushes first. The
 * manual clock stands still unless a test moves it, so most entries carry the same time. Each test
 * has its own home, and with it its own log file and settings.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

#include <thread>
#include <vector>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/net/Http.h"
#include "platform/store/FileUtil.h"
#include "platform/store/UserDefaults.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/core/LogFile.h"

using platform::HttpError;
using platform::Json;

class DiagnosticLog : public CoreTest {
protected:
    // Flushes before reading, and gives a marker for a missing file so that it differs from an
    // empty one.
    std::string logText() { return writtenLog("<no file>"); }
};

// An entry is two line feeds, the time, a colon and the text, with no line feed at the end.
// Logging nothing adds no entry.
TEST_F(DiagnosticLog, EntriesAreAppendedWithLocalTimeLabelledUtc) {
    QNCommon::addLog("[QNTest first] hello");
    // The time shown drops the fraction: 06:13:20 plus 61.5 seconds gives 06:14:21.
    clock_->add(61.5);
    QNCommon::addLog("[QNTest second] 你好");
    QNCommon::addLog(std::nullopt);
    // 22:13:20 UTC is 06:13:20 the next day at UTC+8, still labelled +0000.
    EXPECT_EQ(logText(),
              "\n\n2023-11-15 06:13:20 +0000:[QNTest first] hello"
              "\n\n2023-11-15 06:14:21 +0000:[QNTest second] 你好");
    EXPECT_EQ(QNCommon::logFilePath(), home_ + "/Library/Caches/log.log");
    struct stat st {};
    ASSERT_EQ(stat(QNCommon::logFilePath().c_str(), &st), 0);
    // The file is readable and writable by its owner and by nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The writer may get to an entry long after its call, so time, zone and file path have to be fixed
// when addLog is called. Were they taken at writing time, entries would move to another home or
// show a later second.
TEST_F(DiagnosticLog, EachEntryHasTheSecondAndTheHomeOfItsCall) {
    // The home moves by setHome, then through the environment alone; the
    // clock moves within a second and past it between entries, and the time
    // zone changes within a second.
    const std::string second = home_ + "/second", third = home_ + "/third";
    QNCommon::addLog("[QNTest] a");
    // Quarters of a second are exact in binary: after 0.75 the entry still shows :20, and the
    // further 0.25 lands exactly on :21.
    clock_->add(0.75);
    QNCommon::addLog("[QNTest] b");
    clock_->add(0.25);
    QNCommon::addLog("[QNTest] c");
    platform::AppPaths::setHome(second);
    QNCommon::addLog("[QNTest] d");
    // With no home set, QN_HOME in the environment decides, and the change must be noticed without
    // a call to setHome.
    platform::AppPaths::setHome("");
    ::setenv("QN_HOME", third.c_str(), 1);
    QNCommon::addLog("[QNTest] e");
    clock_->add(1.0);
    QNCommon::addLog("[QNTest] f");
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    QNCommon::addLog("[QNTest] g");
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    // All seven entries are down before the environment and the home are put back. The other two
    // homes lie inside home_, so TearDown removes them as well.
    QNCommon::flushLog();
    ::unsetenv("QN_HOME");
    platform::AppPaths::setHome(home_);
    // Entry g has the same second as f but shows 07 for the hour, because the zone went from UTC+8
    // to UTC+9 between them.
    const std::pair<std::string, std::string> logs[] = {
        {home_, "\n\n2023-11-15 06:13:20 +0000:[QNTest] a\n\n2023-11-15 06:13:20 +0000:[QNTest] b"
                "\n\n2023-11-15 06:13:21 +0000:[QNTest] c"},
        {second, "\n\n2023-11-15 06:13:21 +0000:[QNTest] d"},
        {third, "\n\n2023-11-15 06:13:21 +0000:[QNTest] e\n\n2023-11-15 06:13:22 +0000:[QNTest] f"
                "\n\n2023-11-15 07:13:22 +0000:[QNTest] g"},
    };
    for (const auto& [home, text] : logs) {
        EXPECT_EQ(platform::readFile(home + "/Library/Caches/log.log").value_or("<no file>"), text) << home;
    }
}

// The replaced part runs from "<input" to the last ">" on the same line, so the second row loses
// its closing "</td>" too but keeps " tail". The word hidden has to come before the field name,
// and a line without a match is left as it is.
TEST_F(DiagnosticLog, ReplacePwdBlanksEachLineWithAHiddenPasswordInput) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\n<input type=\"hidden\" name=\"PWD\" value=\"s3cret\"/>\nb", "a\nXXX\nb"},
        {"<td><INPUT TYPE=HIDDEN NAME=userPwd VALUE=s3cret></td> tail", "<td>XXX tail"},
        {"<input type=hidden name=PWD value=1>\n<input type=hidden name=bpssBUSPWD value=2>", "XXX\nXXX"},
        {"<input type=\"text\" name=\"USER\" value=\"138\">", "<input type=\"text\" name=\"USER\" value=\"138\">"},
        {"<input name=PWD value=x> hidden", "<input name=PWD value=x> hidden"},  // order matters
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(QNCommon::replacePwd(in), out) << in;
    // A missing text gives an empty one, so the result can be used without a check.
    EXPECT_EQ(QNCommon::replacePwd(std::nullopt), "");
}

// Values are replaced and names kept, so the log still shows which fields were sent. Quoted values
// keep their quotes. In a form, a value runs to the next ampersand: "s3 cr,et" goes as a whole and
// "x=1" stays. Cookie values go with their attributes, such as Path. The text pwd as a value, as
// in "type=pwd", is no field name and stays.
TEST_F(DiagnosticLog, EveryPasswordAndCookieValueIsRedactedAtTheSink) {
    const std::pair<std::string, std::string> cases[] = {
        {"<input value=\"s3cret\" type=\"password\" id=\"pw\">", "<input value=\"XXX\" type=\"password\" id=\"pw\">"},
        {"<input value='s3cret' name='PassWord1'>", "<input value='XXX' name='PassWord1'>"},
        {"<input name=Password value=s3cret>", "<input name=Password value=XXX>"},
        {"http://portal/login?USER=138&PWD=s3cret&x=1", "http://portal/login?USER=XXX&PWD=XXX&x=1"},
        {"form:{\"USER\":\"138\",\"userPwd\":\"s3cret\"}", "form:{\"USER\":\"XXX\",\"userPwd\":\"XXX\"}"},
        {"{\n    PassWord = s3cret;\n    UserName = 138;\n}", "{\n    PassWord = XXX;\n    UserName = XXX;\n}"},
        {"Username=138&password=s3cret", "Username=XXX&password=XXX"},
        {"PWD=s3 cr,et&x=1", "PWD=XXX&x=1"},
        {"Cookie: JSESSIONID=s3cret; lang=zh\nHost: x", "Cookie: XXX\nHost: x"},
        {"{\"Set-Cookie\":\"sid=s3cret; Path=/\",\"Server\":\"x\"}", "{\"Set-Cookie\":\"XXX\",\"Server\":\"x\"}"},
        {"USER=138&type=pwd", "USER=XXX&type=pwd"},
        {"https://account/auth/login?cid=7&mobileNum=13800138000&password=s3cret&t=1",
         "https://account/auth/login?cid=7&mobileNum=XXX&password=XXX&t=1"},
        {"{\"mobileNum\":\"13800138000\",\"code\":100}", "{\"mobileNum\":\"XXX\",\"code\":100}"},
        {"key:Set-Cookie value:sid=s3cret; Path=/\nkey:Server value:x", "key:Set-Cookie value:XXX\nkey:Server value:x"},
    };
    // A failure prints the input, which names the row.
    for (const auto& [in, out] : cases) EXPECT_EQ(QNCommon::redactForLog(in), out) << in;
}

// Takes the whole way through addLog to the file, with texts passed in as they are, so the
// blanking has to happen inside the log and not at its callers. In the page the password's value
// stands before its name and type, and it must be found all the same.
TEST_F(DiagnosticLog, APortalPageAndFormDumpLeaveNoTraceOfThePassword) {
    const std::string page =
        "<html><body><form name=\"loginform\" method=\"post\" action=\"/login\">\n"
        "  <input type=\"text\" name=\"USER\" value=\"13800000000\">\n"
        "  <input value=\"pA55-w0rd\" name=\"PWD\" type=\"hidden\" >\n"
        "</form></body></html>";
    QNCommon::addLog("[QNCMCCProtocol loginPage] start\n" + page + "\n[QNCMCCProtocol loginPage] end");
    QNCommon::addLog("[QNCMCCProtocol login] form:USER=13800000000&PWD=pA55-w0rd&actiontype=LOGIN");
    std::string text = logText();
    EXPECT_EQ(text.find("pA55-w0rd"), std::string::npos) << text;
    EXPECT_EQ(text.find("13800000000"), std::string::npos) << text;
}

// The value ends where its surroundings say so: "[USER=13800000000]" keeps its bracket, and
// "UserName1: 138 more" keeps the words after the blank. A suffix digit or a prefix such as bpss
// still counts as a user name, but loginuser, userIp and userType do not.
TEST_F(DiagnosticLog, CarrierUserNamesAreRedactedLikePasswords) {
    // The user-name fields the portals and engines use, in pages, posted
    // forms, dictionary dumps and header-style dumps; names that merely
    // contain "user" stay readable.
    const std::pair<std::string, std::string> cases[] = {
        {"<input type=\"text\" name=\"USER\" value=\"13800000000\">",
         "<input type=\"text\" name=\"USER\" value=\"XXX\">"},
        {"<INPUT value='13800000000' id=bpssUSERNAME type=hidden>", "<INPUT value='XXX' id=bpssUSERNAME type=hidden>"},
        {"<input name=UserName1 value=ad138@ahct>", "<input name=UserName1 value=XXX>"},
        {"userName=138&userPwd=s3cret", "userName=XXX&userPwd=XXX"},
        {"[USER=13800000000]", "[USER=XXX]"},
        {"{\"username\":\"q138\",\"password\":\"s3cret\"}", "{\"username\":\"XXX\",\"password\":\"XXX\"}"},
        {"UserName1: 138 more", "UserName1: XXX more"},
        {"key:UserName value:138@ahct\nkey:Host value:x", "key:UserName value:XXX\nkey:Host value:x"},
        {"userIp=10.0.0.2&UserAgent=G3WLAN&loginuser=1", "userIp=10.0.0.2&UserAgent=G3WLAN&loginuser=1"},
        {"User-Agent: G3WLAN\n<input name=\"userType\" value=\"1\">",
         "User-Agent: G3WLAN\n<input name=\"userType\" value=\"1\">"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(QNCommon::redactForLog(in), out) << in;
}

// The entry is redacted before it is measured: replacing "s3cret" by "XXX" saves three bytes, so
// the note speaks of 1048573 bytes and not 1048576.
TEST_F(DiagnosticLog, AnEntryKeepsABoundedPartOfAHugePage) {
    // 1 MB of page in one entry, with a password past the cut and a
    // three-byte character straddling it.
    std::string page(262143, 'a');
    // Takes up bytes 262143 to 262145 of the page. A cut at 262144 would split it, so the
    // character is left out whole and 262143 bytes are kept.
    page += "浙";
    // The 12 is the length of the password field with its ampersand and line feed, which makes the
    // page exactly 1 MB.
    page += std::string(1048576 - page.size() - 12, 'b') + "&PWD=s3cret\n";
    ASSERT_EQ(page.size(), 1048576u);
    QNCommon::addLog(page);
    const std::string expected = "\n\n2023-11-15 06:13:20 +0000:" + std::string(262143, 'a') +
                                 "\n[... log entry cut: first 262143 of 1048573 bytes kept]";  // s3cret redacted
    const std::string text = logText();
    // Compares with == so that a failure prints the size and the last 80 bytes instead of a
    // quarter of a megabyte.
    EXPECT_TRUE(text == expected) << text.size() << " bytes, ending " << text.substr(text.size() - std::min<size_t>(80, text.size()));
}

// After a crash the log must end at the last whole entry. The half-written one stays in the file
// until the log is opened again, and then it is removed before the new entry is added.
TEST_F(DiagnosticLog, AnEntryTornByAKillIsCutBackWhenTheLogIsOpenedAgain) {
    QNCommon::addLog("[QNTest] whole");
    const std::string whole = logText();
    struct stat st {};
    // Taken after logText has flushed, so the size covers the first entry. The limit set in the
    // child lies 100000 bytes above it, about half of the large entry.
    ASSERT_EQ(::stat(QNCommon::logFilePath().c_str(), &st), 0);
    // A process dies in the middle of writing a large entry: the file size
    // limit lets half of it through and the next write kills the process.
    EXPECT_EXIT(
        {
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(st.st_size) + 100000;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            QNCommon::addLog("[QNTest] large " + std::string(200000, 'x'));
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGXFSZ), "");
    // Shows that the child did write part of its entry; without this the last check could pass
    // with nothing to cut back.
    ASSERT_GT(logText().size(), whole.size());  // the torn entry is there
    platform::AppPaths::setHome(home_);          // the next run of the application
    QNCommon::addLog("[QNTest] next");
    // The text must be the old log plus the new entry, with no trace of the large one between
    // them.
    const std::string text = logText();
    EXPECT_TRUE(text == whole + "\n\n2023-11-15 06:13:20 +0000:[QNTest] next") << text.size() << " bytes";
}

// Saving settings goes on in memory when the file cannot be written, and the log gets one line for
// the two failed saves.
TEST_F(DiagnosticLog, ASettingsSaveThatFailsIsReported) {
    // A directory where the settings file should be: every save fails.
    platform::UserDefaults::resetStandard();
    const std::string file = platform::UserDefaults::standard().filePath();
    ::unlink(file.c_str());
    // The directory is given a child so that it is not empty and cannot simply be replaced by a
    // file.
    ASSERT_TRUE(platform::makeDirectories(file + "/occupied"));
    QNSettingData::saveConfig("1");
    QNSettingData::saveConfig("0");
    // The saves may still be under way; their failure has to be known before the log is read.
    platform::UserDefaults::standard().waitForWrites();
    EXPECT_EQ(QNSettingData::getConfig(), "0");  // kept in memory for this run
    const std::string line = "[QNSettingData][synchronize][error]设置保存失败:" + file + " (Is a directory)";
    const std::string text = logText();
    const size_t first = text.find(line);
    EXPECT_NE(first, std::string::npos) << text;
    // The search starts just behind the first match, so a second report of the same failure would
    // be found.
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << "reported once per run of failures";
}

// Curl's code alone does not decide. Code 35 stands on both sides of the table: a connection reset
// during the handshake is plain network trouble, while a handshake alert is worth a record.
// Certificate errors and errors outside curl are recorded too.
TEST_F(DiagnosticLog, OnlyErrorsBeyondPlainNetworkTroubleAreWorthARecord) {
    struct Row {
        std::optional<HttpError> error;
        bool needLog;
    };
    const Row rows[] = {
        {std::nullopt, false},
        {HttpError{"curl", 6, "Could not resolve host: portal.example"}, false},
        {HttpError{"curl", 7, "Failed to connect to 10.0.0.1 port 80: Connection refused"}, false},
        {HttpError{"curl", 28, "Operation timed out after 15000 milliseconds"}, false},
        {HttpError{"curl", 56, "Recv failure: Connection reset by peer"}, false},
        {HttpError{"curl", 35, "OpenSSL SSL_connect: Connection reset by peer"}, false},
        {HttpError{"curl", 35, "error:0A000410:SSL routines::sslv3 alert handshake failure"}, true},
        {HttpError{"curl", 60, "SSL certificate problem: unable to get local issuer certificate"}, true},
        {HttpError{"http", 2, "redirect to a non-http scheme"}, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(QNCommon::isRequestErrorNeedLog(row.error), row.needLog)
            << (row.error ? row.error->message : "nil");
}

// One recorded failure ends the logging: it stores its details and turns the log flag off, so the
// entries that led up to it stay in the file. Later failures must not replace the record.
TEST_F(DiagnosticLog, FirstRecordedFailureClosesTheLogForGood) {
    QNCommon::addLog("before");
    // Incomplete calls and plain network trouble record nothing.
    QNSettingData::saveLogErrorCodeLocationWlanHostOpCodeCidError("CMCC", "zj", "portal", "1002", std::nullopt,
                                                                  std::nullopt);
    QNSettingData::saveLogErrorCodeLocationWlanHostOpCodeCidError("CMCC", std::nullopt, "portal", "1002", "7",
                                                                  std::nullopt);
    QNSettingData::saveLogErrorCodeLocationWlanHostOpCodeCidError("CMCC", "zj", "portal", "1002", "7",
                                                                  HttpError{"curl", 28, "timed out"});
    // The three calls above lacked a client id, lacked a location or were mere timeouts, so
    // neither the record nor the flag may have changed.
    EXPECT_FALSE(stored("log_error_code"));
    EXPECT_TRUE(QNSettingData::isLogOpen());

    QNSettingData::saveLogErrorCodeLocationWlanHostOpCodeCidError(
        "CMCC", "zj", "portal.example", "1003", "7", HttpError{"curl", 60, "SSL certificate problem"});
    // The client id has to be given but is not part of the record, and the numeric error code is
    // stored as text.
    EXPECT_EQ(stored("log_error_code"), Json({{"ssid", "CMCC"},
                                             {"location", "zj"},
                                             {"wlanHost", "portal.example"},
                                             {"opCode", "1003"},
                                             {"errorDomain", "curl"},
                                             {"errorCode", "60"},
                                             {"errorMsg", "SSL certificate problem"}}));
    // The flag is stored as the text "false", not as a JSON boolean.
    EXPECT_EQ(stored("log_open_flag"), Json("false"));

    const std::string closed = logText();
    // Opens the log by hand, so that it is the existing record, and not a closed log, that the
    // second call meets.
    QNSettingData::saveLogOpenFlag(true);  // a second failure finds the record there
    QNSettingData::saveLogErrorCodeLocationWlanHostOpCodeCidError("ChinaNet", "js", "x", "-2", "7", std::nullopt);
    EXPECT_EQ(stored("log_error_code").value_or(nullptr)["ssid"], "CMCC");
    QNSettingData::saveLogOpenFlag(false);

    // A closed log takes no entries and also refuses deletion, so the text must equal the one read
    // before.
    QNCommon::addLog("after");
    QNCommon::deleteLogFile();
    EXPECT_EQ(logText(), closed);
}

// The writer may still hold the file open, so the next entry has to go to a new file at the path,
// not into the removed one.
TEST_F(DiagnosticLog, DeleteRemovesTheFileWhileOpen) {
    QNCommon::addLog("x");
    QNCommon::deleteLogFile();
    // The deletion waits its turn with the entries, so the file may still exist until the flush.
    QNCommon::flushLog();
    EXPECT_FALSE(platform::fileExists(QNCommon::logFilePath()));
    QNCommon::addLog("y");
    EXPECT_EQ(logText(), "\n\n2023-11-15 06:13:20 +0000:y");
}

// An open file can still be written to after it is unlinked or renamed, so the writer has to
// notice that its path no longer leads to it. Otherwise "after" would vanish or end up in the
// moved file.
TEST_F(DiagnosticLog, ALogRemovedOrMovedByAnotherKeepsLaterEntriesAtItsPath) {
    // Someone else takes the file away while the writer holds it open; a
    // deletion afterwards is the path's, never the moved file's.
    const std::string path = QNCommon::logFilePath(), moved = home_ + "/moved.log";
    const std::string head = "\n\n2023-11-15 06:13:20 +0000:";
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "moved" : "removed");
        ::unlink(moved.c_str());
        QNCommon::addLog("before");
        ASSERT_EQ(logText(), head + "before");
        // Happens behind the log's back, after logText has made sure that "before" is in the file.
        ASSERT_EQ(move ? ::rename(path.c_str(), moved.c_str()) : ::unlink(path.c_str()), 0);
        QNCommon::addLog("after");
        EXPECT_EQ(logText(), head + "after");
        QNCommon::addLog("deleted");
        QNCommon::deleteLogFile();
        QNCommon::addLog("last");
        EXPECT_EQ(logText(), head + "last");
        // The moved file still holds just its first entry: neither the later entries nor the
        // deletion reached it.
        EXPECT_EQ(platform::readFile(moved).value_or("<no file>"), move ? head + "before" : "<no file>");
        // Leaves no log behind, so the second round starts like the first.
        removeLogFile();
    }
}

// A deletion takes effect in its place among the entries: what was logged before it goes, what was
// logged after it stays.
TEST_F(DiagnosticLog, DeletionsAmongEntriesLeaveOnlyTheEntriesAfterTheLast) {
    // However the writer groups them, and whether the log held entries of an
    // earlier burst or not.
    const std::string head = "\n\n2023-11-15 06:13:20 +0000:";
    for (const bool flushedFirst : {false, true}) {
        SCOPED_TRACE(flushedFirst ? "after a burst" : "in one burst");
        removeLogFile();
        QNCommon::addLog("old");
        // In the second round "old" is already in the file when the deletion comes; in the first
        // it may still be waiting, and must go all the same.
        if (flushedFirst) QNCommon::flushLog();
        QNCommon::deleteLogFile();
        QNCommon::addLog("a " + std::string(5000, 'x'));  // large: written with the pending mark
        // Two deletions in a row: the second has no entry to remove and must not harm those that
        // follow.
        QNCommon::deleteLogFile();
        QNCommon::deleteLogFile();
        QNCommon::addLog("b");
        QNCommon::addLog("c");
        EXPECT_EQ(logText(), head + "b" + head + "c");
        // A deletion with nothing after it leaves no file at all, not an empty one.
        QNCommon::deleteLogFile();
        QNCommon::flushLog();
        EXPECT_FALSE(platform::fileExists(QNCommon::logFilePath()));
    }
}

// The counterpart of the torn entry: the same size of entry, but completely written, so opening
// the log again must not cut anything off.
TEST_F(DiagnosticLog, ALargeEntryWrittenWholeStaysInTheNextRun) {
    QNCommon::addLog("[QNTest] small");
    QNCommon::addLog("[QNTest] large " + std::string(200000, 'x'));
    // Flushes, so the large entry is complete before the next run begins.
    const std::string whole = logText();
    platform::AppPaths::setHome(home_);  // the next run of the application
    QNCommon::addLog("[QNTest] next");
    const std::string text = logText();
    EXPECT_TRUE(text == whole + "\n\n2023-11-15 06:13:20 +0000:[QNTest] next") << text.size() << " bytes";
}

// The clock stands still, so all 800 entries begin with the same text and can be counted by it. An
// entry lost, or broken up by another thread's text within its head, would change the count.
TEST_F(DiagnosticLog, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 8, kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) QNCommon::addLog("[T" + std::to_string(t) + "] line " + std::to_string(i));
        });
    // The threads have to end before the flush in logText, as the flush covers what was logged
    // before it.
    for (auto& th : threads) th.join();
    std::string text = logText();
    const std::string entryHead = "\n\n2023-11-15 06:13:20 +0000:[T";
    size_t entries = 0;
    for (size_t at = text.find(entryHead); at != std::string::npos; at = text.find(entryHead, at + 1)) ++entries;
    EXPECT_EQ(entries, size_t(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t)
        EXPECT_NE(text.find("[T" + std::to_string(t) + "] line " + std::to_string(kLines - 1)), std::string::npos);
}
