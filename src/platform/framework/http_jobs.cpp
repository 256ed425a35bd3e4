/*
 * Each Add starts a thread that performs one libcurl transfer and stores the outcome in its Job; a
 * later Deliver takes finished jobs out and runs their callbacks on the caller's thread. A job's
 * inputs are set before its thread starts and only read afterwards, so the mutex covers the list,
 * the ids, the finished flag and the result. Deliver and the destructor join a worker before
 * letting go of its job, because destroying a joinable std::thread ends the program.
 */
#include "platform/framework/http_jobs.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>

namespace bc::framework {

struct HttpJobs::Job {
  int id;
  std::string uri;
  std::optional<std::string> postData;
  std::optional<std::string> toFile;
  Done done;
  std::thread worker;
  bool finished = false;  // guarded by HttpJobs::mutex_
  HttpResult result;
};

namespace {
size_t Append(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}
size_t WriteFile(char* data, size_t size, size_t n, void* user) {
  return std::fwrite(data, size, n, static_cast<std::FILE*>(user)) * size;
}
}  // namespace

HttpResult HttpJobs::Transfer(const Job& job) {
  HttpResult r;
  CURL* curl = curl_easy_init();
  if (!curl) {
    r.error = "cannot start a transfer";
    return r;
  }
  std::FILE* file = nullptr;
  std::string tmp;
  curl_easy_setopt(curl, CURLOPT_URL, job.uri.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  if (job.postData) {
    // libcurl keeps this pointer and does not copy the body, so the job must outlive the transfer;
    // the explicit size lets the body contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.postData->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.postData->size()));
  }
  if (job.toFile) {
    tmp = *job.toFile + ".download";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(*job.toFile).parent_path(), ec);
    file = std::fopen(tmp.c_str(), "wb");
    if (!file) {
      curl_easy_cleanup(curl);
      r.error = "cannot write " + tmp;
      return r;
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
  } else {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
  }
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  curl_easy_cleanup(curl);
  r.ok = code == CURLE_OK && r.status < 400;
  if (code != CURLE_OK) r.error = curl_easy_strerror(code);
  else if (r.status >= 400) r.error = "HTTP status " + std::to_string(r.status);
  if (file) {
    // fclose flushes buffered data and can fail even after a good transfer, so the target is
    // replaced only if it succeeds; otherwise an existing target stays as it was.
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (r.ok && closed) {
      std::filesystem::rename(tmp, *job.toFile, ec);
      if (ec) r = {false, r.status, {}, "cannot replace " + *job.toFile + ": " + ec.message()};
    } else {
      if (r.ok) r = {false, r.status, {}, "cannot write " + tmp};
      std::filesystem::remove(tmp, ec);
    }
  }
  return r;
}

int HttpJobs::Add(std::string uri, std::optional<std::string> postData, std::optional<std::string> toFile, Done done) {
  auto job = std::make_shared<Job>();
  // Held until worker is assigned: the thread needs this lock to mark itself finished, so Deliver
  // cannot join a job whose handle is not stored yet.
  std::lock_guard lock(mutex_);
  job->id = ++nextId_;
  job->uri = std::move(uri);
  job->postData = std::move(postData);
  job->toFile = std::move(toFile);
  job->done = std::move(done);
  jobs_.push_back(job);
  job->worker = std::thread([this, job] {
    HttpResult r = Transfer(*job);
    std::lock_guard l(mutex_);
    job->result = std::move(r);
    job->finished = true;  // published under the lock; Deliver reads under it
  });
  return job->id;
}

size_t HttpJobs::Deliver() {
  std::vector<std::shared_ptr<Job>> done;
  {
    std::lock_guard lock(mutex_);
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      if ((*it)->finished) {
        done.push_back(*it);
        it = jobs_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The lock is released by now, so a callback may call Add or Running without deadlock.
  for (auto& j : done) {
    j->worker.join();
    if (j->done) j->done(j->result);
  }
  return done.size();
}

size_t HttpJobs::Running() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

HttpJobs::~HttpJobs() {
  // The joins happen outside the lock, since workers need it to finish; callbacks not yet
  // delivered are dropped.
  std::vector<std::shared_ptr<Job>> all;
  {
    std::lock_guard lock(mutex_);
    all = jobs_;
  }
  for (auto& j : all)
    if (j->worker.joinable()) j->worker.join();
}

}  // namespace bc::framework
