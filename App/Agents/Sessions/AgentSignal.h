#pragma once

// What the session store reports to the application model together with the session.
enum class AgentSignal { sessionStarted, promptSubmitted, needsAttention, finished, ended };
