/*
 * Sets up the configuration request, reading the user id once, at construction.
 */
#include "core/QNConfigProtocol.h"

#include "core/QNSettingData.h"

QNConfigProtocol::QNConfigProtocol() {
    setBaseUrlWithHostPath(QNHostKind::Api, "ics/configSync");
    addParamValue("uid", QNSettingData::getUserID());
}
