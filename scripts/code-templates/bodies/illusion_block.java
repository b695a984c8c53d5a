package {{PACKAGE}};

import java.util.Iterator;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import net.minecraft.core.BlockPos;
import net.minecraft.core.Direction;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceKey;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvent;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.level.Level;
import net.minecraft.world.level.block.state.BlockState;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.tick.EntityTickEvent;
import net.neoforged.neoforge.event.tick.LevelTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private record Hidden(ResourceKey<Level> dimension, BlockState state, long until) {
    }

    private record Rest(ResourceKey<Level> dimension, long until) {
    }

    private static final Map<BlockPos, Hidden> HIDDEN = new ConcurrentHashMap<>();
    private static final Map<BlockPos, Rest> RESTING = new ConcurrentHashMap<>();

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    private static void vanish(ServerLevel level, BlockPos pos) {
        BlockState state = level.getBlockState(pos);
        ResourceLocation blockKey = BuiltInRegistries.BLOCK.getKey(state.getBlock());
        if (!blockKey.toString().equals({{BLOCK}})) {
            return;
        }
        Rest rest = RESTING.get(pos);
        if (rest != null && rest.dimension() == level.dimension() && level.getGameTime() < rest.until()) {
            return;
        }
        HIDDEN.put(pos.immutable(), new Hidden(level.dimension(), state, level.getGameTime() + {{DISAPPEARDURATION}}));
        level.removeBlock(pos, false);
        SoundEvent sound = @regGet(BuiltInRegistries.SOUND_EVENT, ResourceLocation.parse({{SOUND}}));
        if (sound != null) {
            level.playSound(null, pos, sound, SoundSource.BLOCKS, 1.0F, 1.0F);
        }
    }

    @SubscribeEvent
    public static void onEntityTick(EntityTickEvent.Post event) {
        if (!(event.getEntity() instanceof Player player) || !(player.level() instanceof ServerLevel serverLevel) || player.isSpectator()) {
            return;
        }
        BlockPos feet = player.blockPosition();
        vanish(serverLevel, feet.below());
        for (Direction side : Direction.Plane.HORIZONTAL) {
            vanish(serverLevel, feet.relative(side));
            vanish(serverLevel, feet.below().relative(side));
        }
    }

    @SubscribeEvent
    public static void onLevelTick(LevelTickEvent.Post event) {
        if (!(event.getLevel() instanceof ServerLevel serverLevel) || (HIDDEN.isEmpty() && RESTING.isEmpty())) {
            return;
        }
        long now = serverLevel.getGameTime();
        RESTING.entrySet().removeIf(entry -> entry.getValue().dimension() == serverLevel.dimension() && now >= entry.getValue().until());
        Iterator<Map.Entry<BlockPos, Hidden>> hidden = HIDDEN.entrySet().iterator();
        while (hidden.hasNext()) {
            Map.Entry<BlockPos, Hidden> entry = hidden.next();
            Hidden block = entry.getValue();
            if (block.dimension() != serverLevel.dimension() || now < block.until()) {
                continue;
            }
            hidden.remove();
            if (serverLevel.getBlockState(entry.getKey()).isAir()) {
                serverLevel.setBlock(entry.getKey(), block.state(), 3);
            }
            RESTING.put(entry.getKey(), new Rest(serverLevel.dimension(), now + {{REAPPEARCOOLDOWN}}));
        }
    }
}
