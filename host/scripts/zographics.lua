-- Drawing helpers.

-- Runs f with the current matrix saved; if f fails the matrix stays pushed.
function zo.DoInNewMatrix(f)
    zo.PushMatrix()
    f()
    zo.PopMatrix()
end
