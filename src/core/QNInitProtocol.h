#pragma once

#include "core/QNBaseProcotol.h"

// A request whose users aim it and add its parameters themselves: the
// installation registration and the account screens' "auth/code",
// "auth/reg" and "auth/resetpwd".
class QNInitProtocol : public QNBaseProcotol {
public:
    QNInitProtocol() = default;
};
