/*
 * Answers the job interface without starting work: the running count is 0 and Claim hands back
 * null.
 */
#include "speedcurve/ai/AiWorkerJobs.h"

struct AiWorkerJobs::Entry {};

std::unique_ptr<AiWorkerResult> RunAiJob(AiRequestKind, const AiRequestJob& job, AiProcessControl*) {
  auto result = std::make_unique<AiWorkerResult>();
  // The id lets the result be matched to its request; the other fields keep their defaults.
  result->requestId = job.requestId;
  return result;
}
void RunGenerateJob(AiRequestJob, const AiResultDelivery&) {}
void RunRevisionJob(AiRequestJob, const AiResultDelivery&) {}

void AiWorkerJobs::Start(AiRequestKind, AiRequestJob, AiResultDelivery) {}
std::unique_ptr<AiWorkerResult> AiWorkerJobs::Claim(AiWorkerResult*) { return nullptr; }
void AiWorkerJobs::CancelAll() {}
void AiWorkerJobs::StopAll() {}
int AiWorkerJobs::RunningCount() const { return 0; }
void AiWorkerJobs::Reap() {}
