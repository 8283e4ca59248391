// The one list of the OpenGL functions the game fetches at run time, in load order. It produces
// the entry-point table's pointer types and variables, the loader's loop and the test double's
// recording stubs, so those can never disagree. Adding a function is one line here.
#pragma once

#include "platform/platform.h"

// X(result type, name, parameter list, argument list)
#define KELVO_GL_FUNCTIONS(X)                                                                       \
    X(void, glActiveTexture, (GLenum texture), (texture))                                          \
    X(void, glAttachShader, (GLuint program, GLuint shader), (program, shader))                    \
    X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))                        \
    X(void, glBindVertexArray, (GLuint array), (array))                                            \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),        \
      (target, size, data, usage))                                                                 \
    X(void, glCompileShader, (GLuint shader), (shader))                                            \
    X(GLuint, glCreateProgram, (), ())                                                             \
    X(GLuint, glCreateShader, (GLenum type), (type))                                               \
    X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                     \
    X(void, glDeleteProgram, (GLuint program), (program))                                          \
    X(void, glDeleteVertexArrays, (GLsizei n, const GLuint* arrays), (n, arrays))                  \
    X(void, glDeleteShader, (GLuint shader), (shader))                                             \
    X(void, glEnableVertexAttribArray, (GLuint index), (index))                                    \
    X(void, glGenBuffers, (GLsizei n, GLuint* buffers), (n, buffers))                              \
    X(void, glGenVertexArrays, (GLsizei n, GLuint* arrays), (n, arrays))                           \
    X(void, glGetProgramInfoLog,                                                                   \
      (GLuint program, GLsizei bufferSize, GLsizei* length, GLchar* infoLog),                      \
      (program, bufferSize, length, infoLog))                                                      \
    X(void, glGetProgramiv, (GLuint program, GLenum name, GLint* value), (program, name, value))   \
    X(void, glGetShaderInfoLog,                                                                    \
      (GLuint shader, GLsizei bufferSize, GLsizei* length, GLchar* infoLog),                       \
      (shader, bufferSize, length, infoLog))                                                       \
    X(void, glGetShaderiv, (GLuint shader, GLenum name, GLint* value), (shader, name, value))      \
    X(GLint, glGetUniformLocation, (GLuint program, const GLchar* name), (program, name))          \
    X(void, glLinkProgram, (GLuint program), (program))                                            \
    X(void, glShaderSource,                                                                        \
      (GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths),           \
      (shader, count, strings, lengths))                                                           \
    X(void, glUniform1fv, (GLint location, GLsizei count, const GLfloat* value),                   \
      (location, count, value))                                                                    \
    X(void, glUniform2fv, (GLint location, GLsizei count, const GLfloat* value),                   \
      (location, count, value))                                                                    \
    X(void, glUniform3fv, (GLint location, GLsizei count, const GLfloat* value),                   \
      (location, count, value))                                                                    \
    X(void, glUniform4fv, (GLint location, GLsizei count, const GLfloat* value),                   \
      (location, count, value))                                                                    \
    X(void, glUniformMatrix4fv,                                                                    \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),                  \
      (location, count, transpose, value))                                                         \
    X(void, glUseProgram, (GLuint program), (program))                                             \
    X(void, glVertexAttribPointer,                                                                 \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,                \
       const void* pointer),                                                                       \
      (index, size, type, normalized, stride, pointer))
