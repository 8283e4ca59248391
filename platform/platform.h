// The one door to the platform: every game source gets its Windows, WGL, OpenGL and GLU
// declarations from here and from nowhere else. Windows builds take the SDK headers; the Linux
// host build gets our own declarations of just the subset the game calls, which the test double
// in testdouble/ implements. Sizes and values are those the Windows API documents.
#pragma once

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>
// Types and constants of OpenGL 1.2 and later; no prototypes, the game fetches those at run time.
#include <GL/glext.h>

#else  // Linux host: declarations for the test double

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY
#define WINGDIAPI

// ---- Basic Windows types (32-bit integers stay 32-bit on the 64-bit host) ----
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// Windows' long stays 32 bits in 64-bit programs, while Linux's 64-bit long does not, so DWORD and
// LONG are spelled by width. With unsigned long here, PIXELFORMATDESCRIPTOR would grow from 40 to
// 64 bytes on the host.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int64_t LONGLONG;
typedef unsigned int UINT;
typedef int INT;
// Signed 16 bits matter to GetAsyncKeyState: its high bit is the sign bit, so a key that is down
// reads as a negative number and `state < 0` tests for it.
typedef short SHORT;
typedef char CHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef WORD ATOM;
// As wide as a pointer, since some messages carry one in a parameter. On a 64-bit host, bit 31 of
// an LPARAM is therefore an ordinary bit and not the sign.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;

#define TRUE 1
#define FALSE 0

// Handles are pointers to distinct incomplete types, so the compiler keeps them apart.
#define KELVO_DECLARE_HANDLE(name) \
    struct name##__;               \
    typedef struct name##__* name
// HWND becomes `struct HWND__*`, so passing an HDC in its place does not compile. The struct has
// no body, so a handle cannot be dereferenced; a side may store a plain number in one.
KELVO_DECLARE_HANDLE(HWND);
KELVO_DECLARE_HANDLE(HINSTANCE);
KELVO_DECLARE_HANDLE(HICON);
KELVO_DECLARE_HANDLE(HBRUSH);
KELVO_DECLARE_HANDLE(HMENU);
KELVO_DECLARE_HANDLE(HDC);
KELVO_DECLARE_HANDLE(HGLRC);
#undef KELVO_DECLARE_HANDLE
// As void*, it takes any handle above without a cast, but C++ wants a cast to go back, so the
// compiler's check on handle kinds ends here.
typedef void* HANDLE;
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef void* HLOCAL;

// A placeholder signature: cast the address to the function's real type before calling it, because
// a call through the wrong type is undefined.
typedef INT_PTR(WINAPI* FARPROC)();
typedef INT_PTR(WINAPI* PROC)();

// The parts overlay QuadPart, low half first, which matches a little-endian host: a QuadPart of
// 0x100000002 shows LowPart 2 and HighPart 1. Swapping the two parts would exchange the halves.
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER;

// Right and bottom lie just outside the rectangle, so the width is right - left: {0, 0, 640, 480}
// is 640 wide and its last column is 639.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// Set cbSize to sizeof(WNDCLASSEXA) before registering; Windows refuses the class otherwise.
typedef struct tagWNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXA;

typedef struct tagPIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR;
// Two WORDs and a DWORD make 8 bytes, the twenty BYTEs bring it to 28, and three DWORDs to 40,
// with no padding. A field of the wrong width, or one left out, stops the build here.
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR is 40 bytes on Windows");

typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

// Packs a 16-bit number into a pointer: IDC_ARROW is the address 32512, not a string. A callee
// must tell the two apart before reading any text, as LoadIconA does with IsIntegerResource.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))

// ---- Window classes, styles and messages ----
#define CS_OWNDC 0x0020
// Two bits, 0x00800000 and 0x00400000, so a test must compare `(style & WS_CAPTION) ==
// WS_CAPTION`; a nonzero result alone may mean just a border.
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_THICKFRAME 0x00040000L
#define WS_VISIBLE 0x10000000L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
// 0x80000000 does not fit a positive int; the cast makes it -2147483648, the value an int position
// or size is compared with.
#define CW_USEDEFAULT (static_cast<int>(0x80000000))
#define COLOR_BACKGROUND 1
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define SW_SHOW 5
#define SW_SHOWDEFAULT 10

#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
// Belongs to no window, so dispatching it reaches no procedure. The message loop has to look for
// it itself and take the exit code from wParam.
#define WM_QUIT 0x0012
// Arrives before WM_CREATE, and WM_NCDESTROY after WM_DESTROY, despite the numbers. State tied to
// a window can thus be set up at the first and dropped at the last.
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
// Windows uses the low four bits of wParam itself, so mask before comparing: 0xF063 & 0xFFF0 gives
// 0xF060, SC_CLOSE.
#define WM_SYSCOMMAND 0x0112
#define SC_CLOSE 0xF060

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define MB_OK 0x00000000L
// The buttons sit in the low four bits and the icon in the next four, so one of each can be or-ed:
// MB_YESNO | MB_ICONQUESTION is 0x24.
#define MB_YESNO 0x00000004L
#define MB_ICONERROR 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

#define VK_LBUTTON 0x01
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_F4 0x73

// ---- System services ----
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
// Without this flag, a system text containing %1 makes the call read `arguments`, which fails or
// worse when the caller passed none.
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000

#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define FILE_GENERIC_READ 0x00120089L
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define OPEN_EXISTING 3
#define FILE_ATTRIBUTE_NORMAL 0x00000080
// All bits set, not null: a failed CreateFileA returns this, so a null check would take the
// failure for an open file.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// ---- Pixel formats ----
#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_DEPTH_DONTCARE 0x20000000
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0

// USER32
ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass);
BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);
// The window procedure already runs inside this call, for WM_NCCREATE and WM_CREATE, so it cannot
// rely on a handle the caller stores from the result.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                            LPVOID param);
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI ShowWindow(HWND window, int showCommand);
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName);
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName);
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int exitCode);
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageA(const MSG* msg);
// Reading changes the state: after a fresh press the first read gives 0x8001, the next 0x8000
// while the key stays down. Two readers of one key would take presses from each other.
SHORT WINAPI GetAsyncKeyState(int virtualKey);
HDC WINAPI GetDC(HWND window);
int WINAPI ReleaseDC(HWND window, HDC deviceContext);

// KERNEL32
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD errorCode);
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really the address of an LPSTR, cast, and
// receives a block that the caller must give to LocalFree.
DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                            LPSTR buffer, DWORD size, va_list* arguments);
HLOCAL WINAPI LocalFree(HLOCAL memory);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
BOOL WINAPI FreeLibrary(HMODULE module);
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WINAPI GetFileSizeEx(HANDLE file, LARGE_INTEGER* fileSize);
// At the end of a file this succeeds with *bytesRead at 0, so a reading loop must check the count
// as well as the result.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped);
BOOL WINAPI CloseHandle(HANDLE object);
void WINAPI OutputDebugStringA(LPCSTR text);

// GDI32
int WINAPI ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* request);
BOOL WINAPI SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR* request);
BOOL WINAPI SwapBuffers(HDC deviceContext);

// WGL
HGLRC WINAPI wglCreateContext(HDC deviceContext);
BOOL WINAPI wglMakeCurrent(HDC deviceContext, HGLRC renderingContext);
BOOL WINAPI wglDeleteContext(HGLRC renderingContext);
HGLRC WINAPI wglGetCurrentContext();
PROC WINAPI wglGetProcAddress(LPCSTR name);

// ---- OpenGL ----
typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef int GLint;
typedef unsigned int GLuint;
typedef int GLsizei;
typedef float GLfloat;
typedef float GLclampf;
typedef double GLdouble;
typedef double GLclampd;
typedef unsigned char GLubyte;
typedef void GLvoid;
typedef char GLchar;
typedef ptrdiff_t GLsizeiptr;
typedef ptrdiff_t GLintptr;

#define GL_FALSE 0
#define GL_TRUE 1
#define GL_NO_ERROR 0
#define GL_INVALID_ENUM 0x0500
#define GL_INVALID_VALUE 0x0501
#define GL_INVALID_OPERATION 0x0502
#define GL_OUT_OF_MEMORY 0x0505
#define GL_DEPTH_BUFFER_BIT 0x00000100
#define GL_COLOR_BUFFER_BIT 0x00004000
#define GL_TRIANGLES 0x0004
#define GL_LEQUAL 0x0203
#define GL_LESS 0x0201
#define GL_SRC_ALPHA 0x0302
#define GL_ONE_MINUS_SRC_ALPHA 0x0303
#define GL_CULL_FACE 0x0B44
#define GL_DEPTH_TEST 0x0B71
#define GL_DEPTH_WRITEMASK 0x0B72
#define GL_BLEND 0x0BE2
#define GL_UNSIGNED_BYTE 0x1401
#define GL_UNSIGNED_SHORT 0x1403
#define GL_UNSIGNED_INT 0x1405
#define GL_FLOAT 0x1406
// Units are numbered consecutively, so unit 3 is GL_TEXTURE0 + 3.
#define GL_TEXTURE0 0x84C0
#define GL_ARRAY_BUFFER 0x8892
#define GL_ELEMENT_ARRAY_BUFFER 0x8893
#define GL_STATIC_DRAW 0x88E4
#define GL_FRAGMENT_SHADER 0x8B30
#define GL_VERTEX_SHADER 0x8B31
#define GL_DELETE_STATUS 0x8B80
#define GL_COMPILE_STATUS 0x8B81
#define GL_LINK_STATUS 0x8B82
// The length counts the closing null character, so a log of 10 characters reports 11.
#define GL_INFO_LOG_LENGTH 0x8B84
#define GL_SHADER_COMPILER 0x8DFA

// OpenGL 1.1, linked from the system's OpenGL library.
void APIENTRY glEnable(GLenum capability);
void APIENTRY glDisable(GLenum capability);
void APIENTRY glBlendFunc(GLenum sourceFactor, GLenum destinationFactor);
void APIENTRY glDepthFunc(GLenum function);
// The mask also governs glClear: with GL_FALSE set, clearing GL_DEPTH_BUFFER_BIT leaves the old
// depths in place.
void APIENTRY glDepthMask(GLboolean flag);
void APIENTRY glClear(GLbitfield mask);
void APIENTRY glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
void APIENTRY glClearDepth(GLclampd depth);
// `count` is indices, not triangles: two separate triangles need 6. While an element array buffer
// is bound, `indices` is a byte offset into it, cast to a pointer.
void APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices);
// Returns one recorded error and clears it, so an old error can surface after an unrelated call
// unless it was read before.
GLenum APIENTRY glGetError();
void APIENTRY glGetBooleanv(GLenum name, GLboolean* values);

// GLU
const GLubyte* APIENTRY gluErrorString(GLenum errorCode);

#endif  // _WIN32
