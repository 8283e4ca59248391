#version 330

// The ball: the vertex colour tinted by the material's colour, darkened towards the black
// background as g_fade falls from 1.

uniform vec4 g_color;
uniform float g_fade;

in vec4 vertexColour;

out vec4 fragmentColour;

void main()
{
    vec4 colour = vertexColour * g_color;
    fragmentColour = vec4(colour.rgb * g_fade, colour.a);
}
