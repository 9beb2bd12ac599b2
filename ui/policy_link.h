#pragma once

namespace lumo::ui {

// Where a privacy-policy link was clicked.
enum class PolicyLinkSource { agreementNote, shareData };

} // namespace lumo::ui
