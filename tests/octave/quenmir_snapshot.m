function shot = quenmir_snapshot(x)
% QUENMIR_SNAPSHOT  A deep copy of X's contents that no later write to X's
% storage can reach: numeric data as freshly typecast bit patterns.
shot.class = class(x);
shot.size = size(x);
shot.sparse = issparse(x);
if issparse(x)
    [i, j, v] = find(x);
    shot.value = {i, j, bits(real(v)), bits(imag(v))};
elseif isnumeric(x) || islogical(x) || ischar(x)
    shot.value = {bits(real(x)), bits(imag(x))};
else
    shot.value = {x};
end
end

function b = bits(x)
if islogical(x) || ischar(x)
    x = uint8(x);
end
if isempty(x)
    b = zeros(0, 1, 'uint8');
else
    b = typecast(x(:), 'uint8');
end
end
