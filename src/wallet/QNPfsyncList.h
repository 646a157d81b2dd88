#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/QNBaseBean.h"
#include "wallet/QNPfsyncBean.h"

// The user's purchased time packages in trade-id order, read from the
// package sync reply and cached in "Library/Caches/exchanged.data". The
// cache keeps each package's local on/off switch and its enciphered key
// data, never an account. Valid when the last value read was a JSON array.
//
// One shared list exists at a time (instance); a sync drops it so that the
// next instance reads afresh what was just saved. The file is rewritten only
// when its content changes, off the caller's thread; the process remembers
// what it holds. Main thread.
class QNPfsyncList : public QNBaseBean {
public:
    using Records = std::vector<std::shared_ptr<QNPfsyncBean>>;

    // The shared list, read from the cache on first use; never nothing.
    static std::shared_ptr<QNPfsyncList> instance();
    // A new list from a "cs/pfsync" reply merged with the cache: create a
    // list, then call initWithJsonString.
    static std::shared_ptr<QNPfsyncList> fromSyncReply(const std::optional<std::string>& replyText);

    // Loads the cache, merges the reply into it, rewrites the cache when the
    // reply was an array (a reply of any other shape leaves the file as it
    // was), and drops the shared list.
    void initWithJsonString(const std::optional<std::string>& replyText) override;
    // Replaces the records when the value is an array, each package keeping
    // the switch the current records had for its trade id.
    void initDataWithJSON(const std::optional<platform::Json>& json) override;
    // Reads the file.
    void loadFromCache();
    // Saves the records to the cache; false when there was nothing to save
    // or the cache already holds them.
    bool saveToCacheObjToJson();
    bool saveToCache(const std::string& text);
    // Returns once the saves asked for so far are in the file.
    static void flushCache();

    // Nothing in a list that never read an array.
    const std::optional<Records>& pfsyncList() const { return pfsyncList_; }
    void setPfsyncList(std::optional<Records> list) { pfsyncList_ = std::move(list); }

    // Queries on the shared list.
    // Switched-on packages holding an account usable in the user's province.
    static int getValidBeanCount();
    // Packages holding an account, switched on or off, any province.
    static int getBeanCount();
    // The ssid texts of the packages holding an account, joined without a separator.
    static std::string ssid();
    // Likewise for the switched-on ones.
    static std::string validSSID();

    static std::string cachePath();
    // Drops the shared list; the next instance reads the cache again.
    static void dropShared();

private:
    // What the process knows the file holds, reading it only the first time.
    void loadKnownCache();

    std::optional<Records> pfsyncList_;
};
