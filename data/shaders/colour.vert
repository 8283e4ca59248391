#version 330

// Places a vertex with the draw's three transforms (row vector on the left) and hands its
// colour to the fragment shader.

layout(location = 0) in vec3 POSITION_ATTR;
layout(location = 1) in vec4 COLOR0_ATTR;

uniform mat4 g_transform_localToWorld;
uniform mat4 g_transform_worldToView;
uniform mat4 g_transform_viewToScreen;

out vec4 vertexColour;

void main()
{
    gl_Position = vec4(POSITION_ATTR, 1.0) * g_transform_localToWorld * g_transform_worldToView
                  * g_transform_viewToScreen;
    vertexColour = COLOR0_ATTR;
}
