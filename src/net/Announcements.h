#pragma once
// The update check's idle step.

void ProcessUpdateCheckIdle();
