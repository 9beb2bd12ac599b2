/*
 * Gathers, as references and callbacks, every outside service the controller's decision flow uses:
 * repository checks, metadata sources, the installer's payload, installed-product lookup, repair
 * modes, program starts, consent, the install steps, the clock and the application actions.
 */
#pragma once

#include "controller/consent_recorder.h"
#include "controller/embedded_payload_reader.h"
#include "controller/install_sequence.h"
#include "controller/installed_product.h"
#include "controller/program_runner.h"
#include "controller/repair_mode.h"
#include "repository/repository_access.h"

#include <QDateTime>
#include <functional>

namespace lumo {

// Everything the controller reaches outside itself; owned by the caller, outliving the flow.
struct ControllerServices {
    RepositoryValidator& repositoryValidator;
    MetaDataSourceFactory makeMetaDataSource;
    EmbeddedPayloadReader& payload;
    InstalledProductFinder& installedProducts;
    RepairModeQuery& repairModes;
    ProgramRunner& programs;
    ConsentRecorder& consent;
    InstallSequence& installSequence;
    std::function<QDateTime()> now;
    std::function<void()> quitApplication;
    std::function<void()> openLogsFolder;
};

} // namespace lumo
