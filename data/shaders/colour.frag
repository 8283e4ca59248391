#version 330

// A solid surface: the vertex colour tinted by the material's colour.

uniform vec4 g_color;

in vec4 vertexColour;

out vec4 fragmentColour;

void main()
{
    fragmentColour = vertexColour * g_color;
}
