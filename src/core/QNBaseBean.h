#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/text/Json.h"

// The base of every reply record: the reply text is decoded as JSON and the
// record reads its fields from the decoded value. A record is valid once it
// found the shape it expects; it starts invalid.
//
// Create the record, then call initWithJsonString (or initDataWithJSON with
// a value already decoded): a constructor cannot reach the override.
class QNBaseBean {
public:
    QNBaseBean() = default;
    virtual ~QNBaseBean() = default;
    QNBaseBean(const QNBaseBean&) = default;
    QNBaseBean& operator=(const QNBaseBean&) = default;

    // Decodes the text as JSON (nothing when it is not JSON, or for nothing)
    // and hands the value to initDataWithJSON.
    virtual void initWithJsonString(const std::optional<std::string>& jsonString);
    // Reads the record's fields and sets valid; the base reads nothing.
    virtual void initDataWithJSON(const std::optional<platform::Json>& json);

    // A new record of type T read from the reply text.
    template <class T>
    static std::shared_ptr<T> createWithJsonString(const std::optional<std::string>& jsonString) {
        auto record = std::make_shared<T>();
        record->initWithJsonString(jsonString);
        return record;
    }

    bool valid() const { return valid_; }
    void setValid(bool valid) { valid_ = valid; }

private:
    bool valid_ = false;
};
