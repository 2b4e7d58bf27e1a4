/*
 * The job knows its buffers by address alone: allocation leaves the block locked so that the
 * address holds, and release gets the handle back from the address before unlocking and freeing
 * it.
 */
#include "plugin/job_memory.h"

#include "platform/win_services.h"

uint8_t* allocate_buffer(uint32_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (block == nullptr) return nullptr;
  auto* address = static_cast<uint8_t*>(GlobalLock(block));
  if (address == nullptr) GlobalFree(block);
  return address;
}

void release_buffer(uint8_t* buffer) {
  if (buffer == nullptr) return;
  HGLOBAL block = GlobalHandle(buffer);
  GlobalUnlock(block);
  GlobalFree(block);
}

void release_job_buffers(JPGSTATE* job) {
  release_buffer(job->out_buf);
  release_buffer(job->plane_y);
  release_buffer(job->strip_y);
  release_buffer(job->strip_cb);
}
