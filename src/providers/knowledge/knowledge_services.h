#pragma once

namespace tolvik {

class AccountSession;
class ContentInteractionService;
class KnowledgeContentService;

// The account's knowledge clients, made on first use (the account of nobody's answer nothing from
// the backend, and its feed comes from the public sources).
ContentInteractionService& sessionContentInteractions(AccountSession& session);
KnowledgeContentService& sessionKnowledgeContent(AccountSession& session);

} // namespace tolvik
