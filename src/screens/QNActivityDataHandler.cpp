/*
 * Answers questions about activities from the local store and refreshes that store over the
 * network. Queries read the store anew on each call, so they see whatever the last good reply left
 * there. A refresh goes through the protocol handler: success writes the store before the waiting
 * block runs, while failure leaves it alone and hands its records to that block. One block waits
 * at a time, and it is taken out of its member before it runs.
 */
#include "screens/QNActivityDataHandler.h"

#include <initializer_list>
#include <utility>

#include "core/QNSettingData.h"
#include "platform/text/Strings.h"

namespace {

constexpr int kActivityType = 2;
constexpr size_t kFrontPageBanners = 3;
constexpr const char* kActivityEvent = "QN_GET_ACTIVITY_LIST_EVENT";

using Field = std::pair<const char*, const std::optional<std::string>*>;

// The entries in order, up to the first value the record lacks.
platform::Json entriesUntilMissing(std::initializer_list<Field> fields) {
    platform::Json out = platform::Json::object();
    for (const auto& [key, value] : fields) {
        // Field order decides what survives: a record with a picture but no target address gives
        // only "imageUrl", even when its display position is set.
        if (!*value) break;
        out[key] = **value;
    }
    return out;
}

// A record without a position suits both pages. Case counts here, unlike in the test for the
// connected page: "DIS_CONN" does not match.
bool meantForFrontPage(const QNActivityListEntity& a) {
    return !a.displayPosition || a.displayPosition->find("dis_conn") != std::string::npos;
}

bool meantForConnectedPage(const QNActivityListEntity& a) {
    return !a.displayPosition || platform::containsIgnoringCase(*a.displayPosition, "succ_conn");
}

platform::Json connectedCard(const QNActivityListEntity& a) {
    return entriesUntilMissing(
        {{"iconImgUrl", &a.iconImgUrl}, {"title", &a.title}, {"summary", &a.summary}, {"clickUrl", &a.targetUrl}});
}

}  // namespace

std::shared_ptr<QNActivityDataHandler> QNActivityDataHandler::create() {
    return std::shared_ptr<QNActivityDataHandler>(new QNActivityDataHandler());
}

void QNActivityDataHandler::requestActivityList() {
    if (!handler_) handler_ = std::make_shared<QNActivityProtocolHandler>();
    // The blocks hold this handler weakly: its owner keeps it (and through
    // it the protocol handler) while the reply is awaited, and once the
    // owner has gone the reply finds nobody.
    std::weak_ptr<QNActivityDataHandler> weak = weak_from_this();
    handler_->finishGetActivityListHandlerFailGetActivityListHandler(
        [weak](const std::optional<platform::Json>& list) {
            // A missing list counts as an empty array, which empties the cache.
            if (auto self = weak.lock()) self->replaceCache(list.value_or(platform::Json::array()));
        },
        [weak](const std::optional<platform::Json>&) {
            if (auto self = weak.lock()) self->answerFromCache();
        });
}

void QNActivityDataHandler::requestActivityListWithBlock(Completion block) {
    requestActivityList();
    // Takes the place of a block still waiting from an earlier call, which then never runs.
    completionHandler_ = std::move(block);
}

std::vector<QNActivityListEntity> QNActivityDataHandler::queryActivityList(Completion block) {
    // Read before any request starts, so the caller gets the old records even when a refresh is
    // under way.
    std::vector<QNActivityListEntity> records = queryEntityList();
    if (records.empty() || QNSettingData::shouldGetInfoByEventName(kActivityEvent)) {
        requestActivityListWithBlock(std::move(block));
    }
    return records;
}

std::vector<QNActivityListEntity> QNActivityDataHandler::queryEntityList() {
    return myCoreData_.queryActivities().value_or(std::vector<QNActivityListEntity>{});
}

platform::Json QNActivityDataHandler::queryActivityListInFrontPage() {
    platform::Json banners = platform::Json::array();
    for (const QNActivityListEntity& a : queryEntityList()) {
        // The limit counts banners taken, not records seen: if the second of five records is meant
        // elsewhere, the first, third and fourth are shown.
        if (banners.size() >= kFrontPageBanners) break;
        if (!meantForFrontPage(a)) continue;
        banners.push_back(entriesUntilMissing(
            {{"imageUrl", &a.promoteImgUrl}, {"clickUrl", &a.targetUrl}, {"displayPosition", &a.displayPosition}}));
    }
    return banners;
}

std::optional<platform::Json> QNActivityDataHandler::queryActivityInfoInConnectedPage() {
    std::vector<QNActivityListEntity> records = queryEntityList();
    if (records.empty()) return std::nullopt;
    // These point into the local records, which must stay unchanged until the card is built.
    std::vector<const QNActivityListEntity*> candidates;
    for (const QNActivityListEntity& a : records) {
        if (meantForConnectedPage(a)) candidates.push_back(&a);
    }
    if (candidates.empty()) return platform::Json::object();
    if (QNSettingData::isGetR2WithCoupon()) {
        const std::string coupon = QNSettingData::getR2CouponCode();
        for (const QNActivityListEntity* a : candidates) {
            // The first match in cache order wins; without a match the first candidate is used, as
            // if there were no coupon.
            if (a->couponCode && *a->couponCode == coupon) return connectedCard(*a);
        }
    }
    return connectedCard(*candidates.front());
}

void QNActivityDataHandler::stopActivityDataHandlerRequest() {
    if (handler_) handler_->stopRequestActivityList();
    completionHandler_ = nullptr;
}

void QNActivityDataHandler::replaceCache(const platform::Json& list) {
    // The store comes first, so that a block which reads the cache again finds the new records.
    myCoreData_.replaceDataWithEntityTypeWithData(kActivityType, list);
    // The member is emptied before the call, so a block that registers a successor does not lose
    // it.
    if (Completion done = std::exchange(completionHandler_, nullptr)) {
        QNActivityList reply;
        reply.fromReply = true;
        reply.replyObjects = list;
        done(reply);
    }
    // Only a good reply records the time; after a failure a stale cache still counts as stale at
    // the next query.
    QNSettingData::saveGetInfoByEventName(kActivityEvent);
}

void QNActivityDataHandler::answerFromCache() {
    if (Completion done = std::exchange(completionHandler_, nullptr)) {
        QNActivityList cached;
        cached.cachedRecords = queryEntityList();
        done(cached);
    }
}
