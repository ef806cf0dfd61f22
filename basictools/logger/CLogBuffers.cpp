// Placeholder implementation: records are dropped until the logger is completed.
#include "CLogBuffers.h"

CLogBuffers::CLogBuffers() {}
CLogBuffers::~CLogBuffers() {}
void CLogBuffers::WriteDataInBuffer (const char*, int) {}
void CLogBuffers::StartWorkingThread() {}
void CLogBuffers::RunWorkingThread() {}
void CLogBuffers::StopWorkingThread() {}
