#pragma once

namespace mirrow::app {

// The preference "privacyPolicyAgreed"; false when absent, unreadable or while the store is not ready.
bool isPrivacyPolicyAgreed();

}  // namespace mirrow::app
