#pragma once
// The WinHTTP calls the plug-in makes, synchronous mode only, over libcurl
// with OpenSSL.
//
// As on the host: a session, a connection (host and port) and a request
// handle; WinHttpSendRequest connects and sends, WinHttpReceiveResponse reads
// the status line and headers, and the body is read piece by piece with
// WinHttpQueryDataAvailable / WinHttpReadData. Failures set the thread's last
// error to a WinHTTP code (ERROR_WINHTTP_*), whose text FormatMessageW gives.
//
// What the host's defaults are, made explicit here:
// - Only http and https. Plain http goes to loopback hosts only (localhost,
//   127.0.0.0/8, ::1); anything else is refused with ERROR_ACCESS_DENIED
//   before a connection is made.
// - Certificates and host names are always checked, against the machine's
//   store: the system's trusted roots plus those the host added
//   (vorlane::net::TrustCertificateFile, below).
// - Redirects (301, 302, 303, 307, 308) are followed as WinHTTP's default
//   policy does, at most 5 of them, never from https to http, never to
//   another scheme nor to plain http off the loopback host; a redirect that
//   breaks a rule fails the receive with ERROR_WINHTTP_REDIRECT_FAILED. 301,
//   302 and 303 turn a POST into a GET without a body.
// - No proxy; HTTP/1.1; no connection outlives its request handle; no
//   compression is asked for.
// - Timeouts (WinHttpSetTimeouts, 0 or less: none): the resolve and connect
//   time-outs bound the connection (TLS handshake included), the send
//   time-out the sending; the receive time-out bounds the wait for the
//   response headers and, separately, the whole body after them, so a server
//   that trickles its body cannot hold a request for longer.
// - The body is streamed: at most kStreamBufferBytes wait in memory for the
//   reader; the transfer pauses until they are read. A WinHttpReadData that
//   finds nothing waiting takes the bytes as they arrive straight into the
//   caller's buffer (the rest of that piece waits as above), so a reader
//   that reads without WinHttpQueryDataAvailable spares a copy.
#include <cstddef>
#include <string>

#include "win_types.h"

typedef void* HINTERNET;
typedef WORD INTERNET_PORT;
typedef int INTERNET_SCHEME;

#define INTERNET_SCHEME_HTTP 1
#define INTERNET_SCHEME_HTTPS 2
#define INTERNET_DEFAULT_PORT 0
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

#define WINHTTP_ACCESS_TYPE_DEFAULT_PROXY 0
#define WINHTTP_ACCESS_TYPE_NO_PROXY 1
#define WINHTTP_NO_PROXY_NAME nullptr
#define WINHTTP_NO_PROXY_BYPASS nullptr
#define WINHTTP_NO_REFERER nullptr
#define WINHTTP_DEFAULT_ACCEPT_TYPES nullptr
#define WINHTTP_NO_ADDITIONAL_HEADERS nullptr
#define WINHTTP_NO_REQUEST_DATA nullptr
#define WINHTTP_HEADER_NAME_BY_INDEX nullptr
#define WINHTTP_NO_HEADER_INDEX nullptr

#define WINHTTP_FLAG_SECURE 0x00800000
#define WINHTTP_ADDREQ_FLAG_ADD 0x20000000
#define WINHTTP_ADDREQ_FLAG_REPLACE 0x80000000

#define WINHTTP_QUERY_CONTENT_LENGTH 5
#define WINHTTP_QUERY_STATUS_CODE 19
#define WINHTTP_QUERY_FLAG_NUMBER 0x20000000

#define ERROR_WINHTTP_OUT_OF_HANDLES 12001
#define ERROR_WINHTTP_TIMEOUT 12002
#define ERROR_WINHTTP_INTERNAL_ERROR 12004
#define ERROR_WINHTTP_INVALID_URL 12005
#define ERROR_WINHTTP_UNRECOGNIZED_SCHEME 12006
#define ERROR_WINHTTP_NAME_NOT_RESOLVED 12007
#define ERROR_WINHTTP_INVALID_OPTION 12009
#define ERROR_WINHTTP_OPERATION_CANCELLED 12017
#define ERROR_WINHTTP_INCORRECT_HANDLE_TYPE 12018
#define ERROR_WINHTTP_INCORRECT_HANDLE_STATE 12019
#define ERROR_WINHTTP_CANNOT_CONNECT 12029
#define ERROR_WINHTTP_CONNECTION_ERROR 12030
#define ERROR_WINHTTP_INVALID_SERVER_RESPONSE 12152
#define ERROR_WINHTTP_REDIRECT_FAILED 12156
#define ERROR_WINHTTP_SECURE_FAILURE 12175
#define ERROR_WINHTTP_HEADER_NOT_FOUND 12150

// Parts of a URL. With a null pointer and a non-zero length, WinHttpCrackUrl
// points the part into the given URL and sets its length; with a buffer, it
// copies the part there (length in: the buffer's size in characters).
typedef struct _URL_COMPONENTS {
  DWORD dwStructSize;
  LPWSTR lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  LPWSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPWSTR lpszUserName;
  DWORD dwUserNameLength;
  LPWSTR lpszPassword;
  DWORD dwPasswordLength;
  LPWSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  LPWSTR lpszExtraInfo;
  DWORD dwExtraInfoLength;
} URL_COMPONENTS, *LPURL_COMPONENTS;

// `flags` must be 0 (synchronous). The access type and proxy arguments are
// taken and ignored: there is no proxy.
HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxyName, LPCWSTR proxyBypass, DWORD flags);
BOOL WinHttpCloseHandle(HINTERNET handle);
// On a session (for the handles made from it later) or a request.
BOOL WinHttpSetTimeouts(HINTERNET handle, int resolveMs, int connectMs, int sendMs, int receiveMs);
// Splits an "http://" or "https://" URL (scheme compared without regard to
// case): ERROR_WINHTTP_UNRECOGNIZED_SCHEME without one of them,
// ERROR_WINHTTP_INVALID_URL without a host or with a bad port. An IPv6 host
// comes without its brackets. `urlLength` 0: the URL ends at its terminator.
BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTS components);
// Makes no connection yet: WinHttpSendRequest does.
HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port, DWORD reserved);
HINTERNET WinHttpOpenRequest(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version, LPCWSTR referrer,
                             LPCWSTR* acceptTypes, DWORD flags);
// "Name: value" lines, each ended by CRLF; length (DWORD)-1: up to the terminator.
BOOL WinHttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers);
BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                        DWORD optionalLength, DWORD totalLength, DWORD_PTR context);
BOOL WinHttpReceiveResponse(HINTERNET request, LPVOID reserved);
// Only WINHTTP_QUERY_STATUS_CODE and WINHTTP_QUERY_CONTENT_LENGTH (of the
// final reply, as the server sent it), as a number (with
// WINHTTP_QUERY_FLAG_NUMBER, a DWORD; a length that does not fit one fails
// with ERROR_WINHTTP_INVALID_SERVER_RESPONSE) or as text.
// ERROR_WINHTTP_HEADER_NOT_FOUND when the reply has no Content-Length.
BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, LPVOID buffer, DWORD* bufferLength,
                         DWORD* index);
// Waits (within the receive time-out) until body bytes are ready or the body
// has ended (0 available); FALSE with the transfer's error when it broke off.
BOOL WinHttpQueryDataAvailable(HINTERNET request, DWORD* available);
BOOL WinHttpReadData(HINTERNET request, LPVOID buffer, DWORD toRead, DWORD* read);

namespace vorlane::net {

// Body bytes a request keeps in memory at most while its reader is behind.
inline constexpr std::size_t kStreamBufferBytes = 1024 * 1024;

// Calls that run on a handle now, on any thread (for tests that close a
// handle while a call waits on it).
int RunningCallCount();

// The machine's store, as the host would configure it: adds the certificates
// of a PEM file to the trusted roots of every later request. False, with a
// reason, when the file cannot be read or holds no certificate.
bool TrustCertificateFile(const std::string& path, std::string& error);
// The hosts file: connections to `name` (any port) go to the loopback
// address and port instead; certificates are still checked against `name`.
// Only loopback addresses (127.0.0.0/8, ::1) are accepted.
bool MapHostToLoopback(const std::string& name, const std::string& address, int port, std::string& error);
// Forgets the added certificates and host names.
void ResetNetworkConfiguration();

}  // namespace vorlane::net
