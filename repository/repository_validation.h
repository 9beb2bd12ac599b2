#pragma once

#include "repository/repository_access.h"

#include <QCoroTask>
#include <QStringList>
#include <chrono>

namespace lumo {

// https and file repositories pass; a plain http repository passes only when a real
// connection to it reaches an IPv4 loopback address (127.x).
QCoro::Task<bool>
validateRepositories(QStringList repositories,
                     std::chrono::milliseconds connectTimeout = std::chrono::seconds(30));

class TcpRepositoryValidator : public RepositoryValidator {
public:
    QCoro::Task<bool> validateRepositories(QStringList repositories) override;
};

} // namespace lumo
