package {{PACKAGE}};

import java.util.Locale;
import net.minecraft.core.Direction;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.world.entity.Entity;
import net.minecraft.world.level.block.state.BlockState;
import net.minecraft.world.level.block.state.properties.BlockStateProperties;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.tick.EntityTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    private static Direction pushDirection(BlockState state) {
        String choice = {{DIRECTION}}.trim().toLowerCase(Locale.ROOT);
        if (choice.equals("facing")) {
            if (state.hasProperty(BlockStateProperties.HORIZONTAL_FACING)) {
                return state.getValue(BlockStateProperties.HORIZONTAL_FACING);
            }
            return state.hasProperty(BlockStateProperties.FACING) ? state.getValue(BlockStateProperties.FACING) : null;
        }
        Direction named = Direction.byName(choice);
        return named != null && named.getAxis().isHorizontal() ? named : null;
    }

    @SubscribeEvent
    public static void onEntityTick(EntityTickEvent.Post event) {
        Entity entity = event.getEntity();
        if (entity.isSpectator() || entity.isShiftKeyDown()) {
            return;
        }
        BlockState state = entity.level().getBlockState(entity.blockPosition().below());
        ResourceLocation blockKey = BuiltInRegistries.BLOCK.getKey(state.getBlock());
        if (!blockKey.toString().equals({{BLOCK}})) {
            return;
        }
        Direction direction = pushDirection(state);
        if (direction == null || !direction.getAxis().isHorizontal()) {
            return;
        }
        double speed = {{PUSHSPEED}};
        Vec3 motion = entity.getDeltaMovement();
        entity.setDeltaMovement(direction.getStepX() * speed, motion.y, direction.getStepZ() * speed);
        entity.hurtMarked = true;
    }
}
