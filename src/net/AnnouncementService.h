#pragma once
// The client side of the maker's announcement service: the one active
// announcement this client should see, the list of current announcements,
// the read receipt (remembered in the settings file once the server took
// it), and the bytes behind an address (a picture, a file). Every call is a
// synchronous request on the caller's thread; none throws, and the two
// further texts of every result stay empty. The settings' mutex is taken
// only for short steps, never during a request.
#include <cstddef>
#include <vector>

#include "net/AnnouncementRecords.h"
#include "net/HttpClient.h"

class NetworkSettings;

// ok when the server answered "status": "success". `info` then holds an
// announcement (id above 0) only when one exists that this client has not
// acknowledged at its revision; otherwise it stays at its defaults. `image`
// (optional) gets the picture's bytes when the announcement has one that
// downloads (at most kMaxAnnouncementImageBytes); a picture that fails
// leaves it empty and the result ok.
NetRequestResult FetchActiveAnnouncement(NetworkSettings& settings, AnnouncementInfo& info,
                                         std::vector<unsigned char>* image);
// Every announcement of the reply with an id above 0, in reply order, not
// filtered by the local marks.
NetRequestResult FetchAnnouncementList(NetworkSettings& settings, std::vector<AnnouncementInfo>& list);
// The read receipt at a revision (raised to 1): ok once the server accepted
// it, and only then is the local mark written.
NetRequestResult AcknowledgeAnnouncement(NetworkSettings& settings, int announcementId, int revision);
// GET of an absolute address or a server path into `bytes` (replaced on
// success, left as they were on failure; at most `maxBytes`). On failure the
// GET's text, or "download failed" for a reply without a body.
NetRequestResult DownloadUrlBytes(NetworkSettings& settings, const wchar_t* url, std::vector<unsigned char>& bytes,
                                  int timeoutMs, std::size_t maxBytes = kMaxDownloadBytes);

// Announcement fields read from one reply object (the active reply or one
// item of the list), with the defaults and minimums of AnnouncementInfo;
// `listItem` adds "is_read" and "last_read_time". `rawRevision` gets the
// revision as sent, before it is raised to 1.
AnnouncementInfo ReadAnnouncement(const std::string& json, bool listItem, int* rawRevision = nullptr);
